// print --confirm and status through the built tool, against a printer that answers status as an
// ESC/POS printer does, on a pseudo-terminal and on TCP: the exit status, what a person reads,
// what the printer got and how long it took.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "support/AnsweringPrinter.h"
#include "support/LoopbackListener.h"

namespace invoiceprint {
namespace {

using testsupport::AnsweringPrinter;
using testsupport::PrinterBehaviour;
using tooltest::RunTool;
using tooltest::SourcePath;
using tooltest::TempDir;
using tooltest::ToolRun;

const std::string kStatusRequests("\x10\x04\x01\x10\x04\x02\x10\x04\x03\x10\x04\x04", 12);
const std::string kPageRequest("\x1D\x72\x01", 3);

std::vector<std::string> PrintArgs(const std::string &device, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"print", SourcePath("examples/invoice.json"), "--template",
                                  SourcePath("examples/invoice-fixed.ini"), "--device", device};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The bytes the tool sends the example without confirmation, from its capture.
std::string UnconfirmedJob(const TempDir &dir) {
    const ToolRun run = RunTool(dir.path(), {"print", SourcePath("examples/invoice.json"), "--template",
                                             SourcePath("examples/invoice-fixed.ini"), "--capture", "plain.prn"});
    EXPECT_EQ(run.status, 0) << run.err;
    return tooltest::ReadFile(dir.File("plain.prn"));
}

std::string Without(std::string wire, const std::string &request) {
    for (size_t at = wire.find(request); at != std::string::npos; at = wire.find(request, at)) wire.erase(at, 3);
    return wire;
}

struct ToolCase {
    const char *what;
    PrinterBehaviour printer;
    std::vector<std::string> options;
    int status;
    const char *out;  // %D stands for the device
    const char *err;
    enum Bytes { Confirmed, OnlyStatus, OnlyFirstQuestion, Unasked, AskedOnce, Partial } bytes;
};

std::string WithDevice(std::string text, const std::string &device) {
    const size_t at = text.find("%D");
    if (at != std::string::npos) text.replace(at, 2, device);
    return text;
}

class ToolConfirmation : public ::testing::TestWithParam<AnsweringPrinter::Line> {};

TEST_P(ToolConfirmation, EveryPrinterAndSetting) {
    TempDir dir;
    const std::string job = UnconfirmedJob(dir);
    ASSERT_GT(job.size(), 700u);
    PrinterBehaviour good, silent, paperOut, stall, drop, paperOutAfter;
    silent.answers = false;
    paperOut.paperOut = true;
    stall.stallAfter = 400;
    // The printer that drops the line before the last byte of the job.
    drop.dropAfter = 2 * kStatusRequests.size() + job.size() - 1;
    paperOutAfter.paperOutAfter = 700;
    // The example is three copies; each line is the copy the printer did not confirm.
    const std::string kNotPrinted =
        "invoice-print print: the invoice was not printed (see the printer message above); if the items do not fit "
        "one form, \"invoice-print check\" says where they split and \"print --split\" prints one invoice for each "
        "part\n";
    const std::string kCopy1 = "invoice-print: printer message (stop): 打印机未确认第1联已打印\n" + kNotPrinted;
    const std::string kCopy3 = "invoice-print: printer message (stop): 打印机未确认第3联已打印\n" + kNotPrinted;
    const std::string kCopy2PaperOut = "invoice-print: printer message (stop): 打印机未确认第2联已打印：打印机缺纸\n" + kNotPrinted;
    const ToolCase cases[] = {
        {"a good printer", good, {}, 0, "printed: invoice\ndevice: %D\n", "", ToolCase::Confirmed},
        {"a good printer, on", good, {"--confirm", "on"}, 0, "printed: invoice\ndevice: %D\n", "",
         ToolCase::Confirmed},
        {"off", good, {"--confirm", "off"}, 0, "sent, not confirmed: invoice\ndevice: %D\n", "", ToolCase::Unasked},
        {"a printer that never answers", silent, {}, 0, "sent, not confirmed: invoice\ndevice: %D\n", "",
         ToolCase::AskedOnce},
        {"a printer that never answers, on", silent, {"--confirm=on"}, 1, "",
         "invoice-print print: the printer did not answer the status request, nothing was sent (is it a write-only "
         "line? --confirm auto prints without confirmation)\n",
         ToolCase::OnlyFirstQuestion},
        {"out of paper", paperOut, {}, 1, "",
         "invoice-print print: the printer is not ready (out of paper), nothing was sent\n", ToolCase::OnlyStatus},
        {"stops reading after 400 bytes", stall, {}, 1, "device: %D\n", kCopy1.c_str(), ToolCase::Partial},
        {"drops the line before the last byte", drop, {}, 1, "device: %D\n", kCopy3.c_str(), ToolCase::Partial},
        {"runs out of paper after 700 bytes", paperOutAfter, {}, 1, "device: %D\n", kCopy2PaperOut.c_str(),
         ToolCase::Partial},
    };
    for (const ToolCase &c : cases) {
        SCOPED_TRACE(c.what);
        AnsweringPrinter printer(GetParam(), c.printer);
        const auto start = std::chrono::steady_clock::now();
        const ToolRun run = RunTool(dir.path(), PrintArgs(printer.device(), c.options));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, WithDevice(c.out, printer.device()));
        EXPECT_EQ(run.err, c.err);
        const std::string wire = printer.Received();
        // The tool asks before it sends the printer's set-up, the library again before the job.
        switch (c.bytes) {
            case ToolCase::Confirmed:
                EXPECT_EQ(wire.substr(0, kStatusRequests.size()), kStatusRequests);
                EXPECT_TRUE(Without(Without(wire, kPageRequest), kStatusRequests.substr(0, 2)) ==
                            Without(job, kStatusRequests.substr(0, 2)));
                EXPECT_EQ(wire.substr(wire.size() - 3), kPageRequest);
                break;
            case ToolCase::OnlyStatus: EXPECT_EQ(wire, kStatusRequests); break;
            case ToolCase::OnlyFirstQuestion: EXPECT_EQ(wire, kStatusRequests.substr(0, 3)); break;
            case ToolCase::Unasked: EXPECT_TRUE(wire == job); break;
            case ToolCase::AskedOnce: EXPECT_TRUE(wire == kStatusRequests.substr(0, 3) + job); break;
            case ToolCase::Partial:
                EXPECT_EQ(wire.substr(0, kStatusRequests.size()), kStatusRequests);
                EXPECT_LT(Without(wire, kPageRequest).size(), 2 * kStatusRequests.size() + job.size() + 12);
                break;
        }
        // The library's bound for the page's answer (2 s + 50 ms every 11 bytes), the paced send at
        // the same rate, and the questions (1 s each at most) before and after.
        const auto boundMs = 2 * (2000 + job.size() * 50 / 11) + 6000 + 1500;
        EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(),
                  static_cast<long long>(boundMs));
    }
}

// print --json says whether the printer confirmed the job.
TEST_P(ToolConfirmation, JsonSaysConfirmedOrNot) {
    TempDir dir;
    PrinterBehaviour good, silent;
    silent.answers = false;
    for (const auto &c : {std::make_pair(good, true), std::make_pair(silent, false)}) {
        AnsweringPrinter printer(GetParam(), c.first);
        const ToolRun run = RunTool(dir.path(), PrintArgs(printer.device(), {"--json"}));
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string confirmed = c.second ? "true" : "false";
        EXPECT_EQ(run.out, "{\"printed\":true,\"confirmed\":" + confirmed +
                               ",\"invoices\":[{\"number\":\"00012345\",\"firstItem\":1,\"lastItem\":3,"
                               "\"total\":\"136.50\",\"confirmed\":" + confirmed + "}],\"device\":\"" +
                               printer.device() + "\"}\n");
    }
}

// status asks once and says what the printer answered; a printer that does not answer and one
// that is not ready are failures.
TEST_P(ToolConfirmation, StatusSaysWhatThePrinterAnswered) {
    TempDir dir;
    PrinterBehaviour good, silent, paperOut, coverOpen;
    silent.answers = false;
    paperOut.paperOut = true;
    coverOpen.coverOpen = true;
    const struct {
        PrinterBehaviour printer;
        std::vector<std::string> options;
        int status;
        const char *out;
        const char *err;
    } cases[] = {
        {good, {}, 0,
         "device: %D\nready: yes\nonline: yes\npaper: yes\ncover: closed\nerror: no\n"
         "status bytes: 12 12 12 12 (DLE EOT 1, 2, 3, 4)\n",
         ""},
        {paperOut, {}, 1,
         "device: %D\nready: no (out of paper)\nonline: no\npaper: out\ncover: closed\nerror: no\n"
         "status bytes: 1A 32 12 72 (DLE EOT 1, 2, 3, 4)\n",
         ""},
        {coverOpen, {"--json"}, 1,
         "{\"device\":\"%D\",\"ready\":false,\"online\":false,\"paperOut\":false,\"paperNearEnd\":false,"
         "\"coverOpen\":true,\"error\":false,\"raw\":\"1A 16 12 12\"}\n",
         ""},
        {silent, {}, 1, "",
         "invoice-print status: the printer on %D did not answer the status request (a write-only line, a printer "
         "that does not answer status, or a file)\n"},
    };
    for (const auto &c : cases) {
        AnsweringPrinter printer(GetParam(), c.printer);
        std::vector<std::string> args{"status", "--device", printer.device()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = RunTool(dir.path(), args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, WithDevice(c.out, printer.device()));
        EXPECT_EQ(run.err, WithDevice(c.err, printer.device()));
        EXPECT_EQ(printer.Received(), c.printer.answers ? kStatusRequests : kStatusRequests.substr(0, 3));
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ToolConfirmation,
                         ::testing::Values(AnsweringPrinter::Line::PseudoTerminal, AnsweringPrinter::Line::Tcp),
                         [](const ::testing::TestParamInfo<AnsweringPrinter::Line> &info) {
                             return info.param == AnsweringPrinter::Line::Tcp ? "Tcp" : "PseudoTerminal";
                         });

// The choice is checked before anything runs; a file needs none and answers nothing.
TEST(ToolConfirmationChoice, RefusedValuesAndTheFileDevice) {
    TempDir dir;
    for (const char *bad : {"yes", "ON", ""}) {
        const ToolRun run = RunTool(dir.path(), {"print", SourcePath("examples/invoice.json"), "--template",
                                                 SourcePath("examples/invoice-fixed.ini"), "--confirm", bad});
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_EQ(run.err, std::string("invoice-print print: --confirm must be auto, on or off, not \"") + bad + "\"\n");
    }
    const ToolRun feed = RunTool(dir.path(), {"feed", "1", "--confirm", "on"});
    EXPECT_EQ(feed.status, 2);
    EXPECT_EQ(feed.err, "invoice-print feed: feed does not take --confirm\n");
    const ToolRun status = RunTool(dir.path(), {"status"});
    EXPECT_EQ(status.status, 2);
    EXPECT_EQ(status.err, "invoice-print status: status needs --device NAME: a capture file cannot answer\n");
    // The capture file keeps the bytes a job always had and the job is printed into it; with on
    // it is refused, since a file cannot answer.
    const ToolRun capture = RunTool(dir.path(), {"print", SourcePath("examples/invoice.json"), "--template",
                                                 SourcePath("examples/invoice-fixed.ini"), "--json"});
    EXPECT_EQ(capture.status, 0) << capture.err;
    EXPECT_TRUE(tooltest::Contains(capture.out, "{\"printed\":true,\"confirmed\":false,")) << capture.out;
    const ToolRun on = RunTool(dir.path(), {"print", SourcePath("examples/invoice.json"), "--template",
                                            SourcePath("examples/invoice-fixed.ini"), "--confirm", "on"});
    EXPECT_EQ(on.status, 1);
    EXPECT_TRUE(tooltest::Contains(on.err, "did not answer the status request, nothing was sent")) << on.err;
}

// A listener that takes one connection and ends with it (nc -l) is a printer the job reaches
// whole: the open's connection is the one the job goes down, with no probe before it.
TEST(ToolConfirmationChoice, OneConnectionListenerGetsTheWholeJob) {
    TempDir dir;
    const std::string job = UnconfirmedJob(dir);
    // A port that was free a moment ago; nc takes it at once.
    int free = 0;
    const int probe = testsupport::LoopbackListener(1, &free);
    ASSERT_GE(probe, 0);
    const std::string port = std::to_string(free);
    close(probe);
    const pid_t listener = fork();
    if (listener == 0) {
        const int out = open(dir.File("received.prn").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        dup2(out, 1);
        dup2(in, 0);
        execl("/usr/bin/nc", "nc", "-l", "127.0.0.1", port.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(listener, 0);
    // nc listens once its socket is bound; a refused connect is retried for a while.
    ToolRun run;
    for (int attempt = 0; attempt < 50; ++attempt) {
        run = RunTool(dir.path(), PrintArgs("LPT:tcp://127.0.0.1:" + port));
        if (run.status == 0 || !tooltest::Contains(run.err, "cannot open the device")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "sent, not confirmed: invoice\ndevice: LPT:tcp://127.0.0.1:" + port + "\n");
    // nc ends with its one connection; a bounded wait for it.
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 100 && ended == 0; ++i) {
        ended = waitpid(listener, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ended == 0) {
        kill(listener, SIGKILL);
        waitpid(listener, &status, 0);
    }
    EXPECT_EQ(ended, listener) << "nc did not end with the job's connection";
    EXPECT_TRUE(tooltest::ReadFile(dir.File("received.prn")) == kStatusRequests.substr(0, 3) + job);
}

}  // namespace
}  // namespace invoiceprint
