// invoice-print serve end to end: the tool prints to it over TCP and over a pseudo-terminal as
// any host would, it misbehaves on request, takes one job at a time, and ends cleanly on a
// signal. Also the progress bar of print, seen on a terminal and absent on a file.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "PaperModel.h"
#include "ServeTestSupport.h"
#include "TerminalRun.h"
#include "ToolTestSupport.h"

namespace invoiceprint {
namespace {

using namespace tooltest;

const char kSendFailed[] = "打印失败！请检查票据打印机。";

std::string Example(const std::string &name) { return SourcePath("examples/" + name); }

std::vector<std::string> PrintArgs(const std::string &device) {
    return {"print", Example("invoice.json"), "--template", Example("invoice-fixed.ini"), "--device", device};
}

// An invoice of 40 items in three copies on the roll template: some 4.6 KB, far more than the
// few kilobytes a misbehaving printer's buffers take, so the job meets the fault before its end.
std::string LongInvoice(const TempDir &dir) {
    std::string rows;
    for (int i = 0; i < 40; ++i) {
        rows += std::string(i ? "," : "") + R"({"名称":"签字笔","数量":"1","单价":"1.00","金额":"1.00"})";
    }
    return dir.Write("long.json", R"({"values":{"机打号码":"00012345","合计小写":"40.00","开票日期":"202403150930",)"
                     R"("税控码":"12345678901234567890","机器号码":"0000123456789012"},"rows":[)" + rows + "]}");
}

constexpr auto kStart = std::chrono::milliseconds(30000);  // a bound for a loaded machine, not a timing
constexpr auto kJob = std::chrono::milliseconds(60000);

// The tool's own print through serve, over TCP and over a pseudo-terminal, leaves the capture
// that --capture leaves, and the job's page rendered beside it.
TEST(ServeCommand, CapturesOverTcpAndPtyEqualTheFileCapture) {
    TempDir dir;
    // The reference is printed at the same time as the first run through serve.
    std::shared_future<ToolRun> reference = std::async(std::launch::async, [&] {
        return RunTool(dir.path(), {"print", Example("invoice.json"), "--template", Example("invoice-fixed.ini"),
                                    "--capture", "reference.prn"});
    });
    for (const std::vector<std::string> &listen :
         {std::vector<std::string>{"--listen", "127.0.0.1:0"}, std::vector<std::string>{"--pty"}}) {
        SCOPED_TRACE(listen.front());
        std::vector<std::string> args{"serve", "--jobs", "1", "--out", "jobs", "--png", "png"};
        args.insert(args.end(), listen.begin(), listen.end());
        Background serve(dir.path(), args);
        const std::string device = serve.Device(kStart);
        ASSERT_FALSE(device.empty());
        // Asked nothing, the printer gets exactly the file's bytes.
        std::vector<std::string> print = PrintArgs(device);
        print.insert(print.end(), {"--confirm", "off"});
        const ToolRun host = RunTool(dir.path(), print);
        EXPECT_EQ(host.status, 0) << host.err;
        // The invoice's only cut trims the paper before it: one form, not cut, as view shows it.
        EXPECT_EQ(serve.LineStartingWith("job 1: ", kJob),
                  "job 1: 1442 bytes, 1 form, 0 cuts, 0 unknown commands; capture jobs/job-0001.prn; png "
                  "png/job-0001.png");
        EXPECT_EQ(serve.Wait(kStart), 0);
        ASSERT_EQ(reference.wait_for(kJob), std::future_status::ready);
        ASSERT_EQ(reference.get().status, 0) << reference.get().err;
        const std::string expected = ReadFile(dir.path() + "/reference.prn");
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(ReadFile(dir.path() + "/jobs/job-0001.prn") == expected);
        EXPECT_EQ(ReadFile(dir.path() + "/png/job-0001.png").compare(1, 3, "PNG"), 0);
        std::remove((dir.path() + "/jobs/job-0001.prn").c_str());
        std::remove((dir.path() + "/png/job-0001.png").c_str());
    }
}

// Each misbehaviour, over TCP and on a pseudo-terminal, makes the host's job fail as a failing
// printer does: the library's send failure, told to the operator, and exit status 1. The server
// is stopped once the host has given up; the job's line says what the printer did. The cases run
// side by side.
TEST(ServeCommand, MisbehavioursFailTheHostsJob) {
    TempDir dir;
    const std::string invoice = LongInvoice(dir);
    // Where the bytes the printer took are fixed by its misbehaviour, the job's line is compared
    // whole; where they depend on when the host gave up, its ending.
    const std::string dropped = "job 1: 300 bytes, 1 form, 0 cuts, 0 unknown commands (dropped the line after 300 "
                                "bytes); capture out/serve/job-0001.prn";
    const struct {
        const char *name;
        std::vector<std::string> options;
        std::string ending;
        bool whole;
    } cases[] = {
        {"tcp-stall", {"--listen", "127.0.0.1:0", "--stall-after", "0"},
         "job 1: 0 bytes, 0 forms, 0 cuts, 0 unknown commands (stopped reading after 0 bytes); capture "
         "out/serve/job-0001.prn",
         true},
        {"tcp-drop", {"--listen", "127.0.0.1:0", "--drop-after", "300"}, dropped, true},
        {"tcp-slow", {"--listen", "127.0.0.1:0", "--slow", "1"}, "job 1", false},
        {"pty-stall", {"--pty", "--stall-after", "100"}, "(stopped reading after 100 bytes", false},
        {"pty-drop", {"--pty", "--drop-after", "300"}, dropped, true},
        {"pty-slow", {"--pty", "--slow", "1"}, "job 1", false},
    };
    std::vector<std::future<void>> runs;
    for (const auto &c : cases) {
        runs.push_back(std::async(std::launch::async, [&dir, &invoice, &c] {
            SCOPED_TRACE(c.name);
            const std::string sub = dir.File(c.name);
            ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
            std::vector<std::string> args{"serve", "--jobs", "1"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            Background serve(sub, args);
            const std::string device = serve.Device(kStart);
            ASSERT_FALSE(device.empty());
            const ToolRun host = RunTool(
                sub, {"print", invoice, "--template", Example("invoice-variable.ini"), "--device", device});
            EXPECT_EQ(host.status, 1);
            EXPECT_NE(host.err.find(kSendFailed), std::string::npos) << host.err;
            serve.Signal(SIGTERM);
            const std::string job = serve.LineStartingWith("job 1", kStart);
            if (c.whole) {
                EXPECT_EQ(job, c.ending);
            } else {
                EXPECT_NE(job.find(c.ending), std::string::npos) << job;
            }
            EXPECT_EQ(serve.Wait(kStart), 0);
        }));
    }
    for (auto &run : runs) run.get();
}

// Two hosts print at once: the second connection waits until the first job has ended, and both
// jobs arrive whole, one after the other.
TEST(ServeCommand, SecondHostWaitsForTheJobBeforeIt) {
    TempDir dir;
    Background serve(dir.path(), {"serve", "--jobs", "2", "--listen", "127.0.0.1:0", "--out", "jobs"});
    const std::string device = serve.Device(kStart);
    ASSERT_FALSE(device.empty());
    // Asked nothing, so that each capture is exactly the job's bytes.
    const std::vector<std::string> summary{"summary", Example("summary.json"), "--template", Example("invoice-fixed.ini"),
                                           "--confirm", "off"};
    auto first = std::async(std::launch::async, [&] {
        std::vector<std::string> args = summary;
        args.insert(args.end(), {"--device", device});
        return RunTool(dir.path(), args);
    });
    std::vector<std::string> args = summary;
    args.insert(args.end(), {"--device", device});
    const ToolRun second = RunTool(dir.path(), args);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(first.get().status, 0);
    const std::string firstLine = serve.LineStartingWith("job 1: ", kJob);
    const std::string secondLine = serve.LineStartingWith("job 2: ", kJob);
    EXPECT_EQ(serve.Wait(kStart), 0);
    args = summary;
    args.insert(args.end(), {"--capture", "reference.prn"});
    ASSERT_EQ(RunTool(dir.path(), args).status, 0);
    const std::string expected = ReadFile(dir.path() + "/reference.prn");
    // Each job's line whole, as a script reads it: its number, its size, what it held, its file.
    // The summary's one cut comes before anything is printed, on blank paper, so it ends no form.
    const std::string held = " bytes, 1 form, 0 cuts, 0 unknown commands; capture jobs/job-000";
    EXPECT_EQ(firstLine, "job 1: " + std::to_string(expected.size()) + held + "1.prn");
    EXPECT_EQ(secondLine, "job 2: " + std::to_string(expected.size()) + held + "2.prn");
    EXPECT_TRUE(ReadFile(dir.path() + "/jobs/job-0001.prn") == expected);
    EXPECT_TRUE(ReadFile(dir.path() + "/jobs/job-0002.prn") == expected);
}

// A stop signal in the middle of a job ends the server at once; the capture so far is kept under
// a name that says it is partial, and nothing is left under the name of a whole job.
TEST(ServeCommand, SignalMidJobKeepsThePartialCapture) {
    TempDir dir;
    Background serve(dir.path(), {"serve", "--listen", "127.0.0.1:0", "--out", "jobs"});
    const std::string device = serve.Device(kStart);
    ASSERT_FALSE(device.empty());
    auto host = std::async(std::launch::async, [&] { return RunTool(dir.path(), PrintArgs(device)); });
    usleep(1500 * 1000);
    serve.Signal(SIGINT);
    const std::string job = serve.LineStartingWith("job 1 ", kStart);
    EXPECT_FALSE(serve.LineStartingWith("stopped (interrupted)", kStart).empty());
    EXPECT_EQ(serve.Wait(kStart), 0);
    EXPECT_EQ(host.get().status, 1);
    const std::string partial = ReadFile(dir.path() + "/jobs/job-0001.partial.prn");
    EXPECT_GT(partial.size(), 0u);
    // The line whole but for what the signal's moment decides: the bytes are the partial file's,
    // the forms and cuts any count, and the one unknown command there may be is the last one, cut
    // off where the job stopped (the job arrives in 11-byte chunks, which end anywhere).
    const Paper paper = SimulateCapture(partial, PaperLimits());
    ASSERT_LE(paper.unknown.size(), 1u) << job;
    const bool cutOff = paper.unknown.size() == 1;
    if (cutOff) {
        EXPECT_EQ(paper.unknown[0].offset + paper.unknown[0].bytes.size(), partial.size()) << job;
    }
    const std::string head = "job 1 (partial: the server was stopped): " + std::to_string(partial.size()) + " bytes, ";
    const std::string tail = std::string(cutOff ? ", 1 unknown command" : ", 0 unknown commands") +
                             "; capture jobs/job-0001.partial.prn";
    ASSERT_GT(job.size(), head.size() + tail.size()) << job;
    EXPECT_EQ(job.substr(0, head.size()), head) << job;
    EXPECT_EQ(job.substr(job.size() - tail.size()), tail) << job;
    // "N form(s), M cut(s)"
    const auto counted = [](const std::string &text, const std::string &noun) {
        const size_t space = text.find(' ');
        const std::string number = text.substr(0, space), word = space == std::string::npos ? "" : text.substr(space + 1);
        return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos &&
               (word == noun || word == noun + "s");
    };
    const std::string middle = job.substr(head.size(), job.size() - head.size() - tail.size());
    const size_t comma = middle.find(", ");
    ASSERT_NE(comma, std::string::npos) << job;
    EXPECT_TRUE(counted(middle.substr(0, comma), "form")) << job;
    EXPECT_TRUE(counted(middle.substr(comma + 2), "cut")) << job;
    EXPECT_NE(access((dir.path() + "/jobs/job-0001.prn").c_str(), F_OK), 0);
    EXPECT_NE(access((dir.path() + "/jobs/job-0001.prn.part").c_str(), F_OK), 0);
}

// Each way a --listen address can be wrong, in the words serve says it; the port is digits only.
TEST(ServeCommand, ListenAddressRefusalsSayWhatIsWrong) {
    TempDir dir;
    const struct {
        const char *address;
        const char *says;
    } cases[] = {
        {"127.0.0.1", "expected HOST:PORT"},
        {"::1:9100", "expected HOST:PORT"},
        {"[::1]", "write an IPv6 address as [ADDRESS]:PORT"},
        {"[::1]9100", "write an IPv6 address as [ADDRESS]:PORT"},
        {"127.0.0.1:65536", "the port must be a number from 0 to 65535"},
        {"127.0.0.1:+80", "the port must be a number from 0 to 65535"},
        {"127.0.0.1:", "the port must be a number from 0 to 65535"},
        {"printer:9100", "printer is not an IP address"},
    };
    for (const auto &c : cases) {
        const ToolRun run = RunTool(dir.path(), {"serve", "--listen", c.address});
        EXPECT_EQ(run.status, 2) << c.address;
        EXPECT_EQ(run.err, std::string("invoice-print serve: --listen ") + c.address + ": " + c.says + "\n");
    }
}

TEST(ServeCommand, RefusesAnAddressOtherMachinesReachUnlessAsked) {
    TempDir dir;
    for (const char *address : {"0.0.0.0:0", "[::]:0", "10.1.2.3:9100"}) {
        const ToolRun run = RunTool(dir.path(), {"serve", "--listen", address});
        EXPECT_EQ(run.status, 2) << address;
        EXPECT_NE(run.err.find("not a loopback address; add --listen-any"), std::string::npos) << run.err;
    }
    for (const std::vector<std::string> &bad :
         {std::vector<std::string>{"--listen", "127.0.0.1"}, {"--listen", "printer:9100"},
          {"--listen", "127.0.0.1:65536"}, {"--stall-after", "-1"}, {"--slow", "0"}, {"--colour"}}) {
        std::vector<std::string> args{"serve"};
        args.insert(args.end(), bad.begin(), bad.end());
        const ToolRun run = RunTool(dir.path(), args);
        EXPECT_EQ(run.status, 2) << bad.front() << " " << run.err;
    }
    Background any(dir.path(), {"serve", "--listen", "0.0.0.0:0", "--listen-any"});
    EXPECT_NE(any.Device(kStart).find("LPT:tcp://0.0.0.0:"), std::string::npos);
    any.Signal(SIGTERM);
    EXPECT_EQ(any.Wait(kStart), 0);
}

// Runs the tool with its standard streams on a new terminal and returns what the terminal showed.
std::string RunOnTerminal(const std::string &dir, const std::vector<std::string> &args) {
    TerminalRun run(dir, args);
    std::string shown;
    run.Finish(&shown);
    return shown;
}

// On a terminal the bar is redrawn after each chunk and reaches the page's last byte, then its
// line ends before the result; on a file standard error stays empty.
TEST(ServeCommand, ProgressBarOnATerminalOnly) {
    TempDir dir;
    const std::vector<std::string> args{"summary", Example("summary.json"), "--template", Example("invoice-fixed.ini"),
                                        "--capture", "summary.prn"};
    const std::string shown = RunOnTerminal(dir.path(), args);
    const std::string last = "[####################]";
    const size_t full = shown.find(last);
    ASSERT_NE(full, std::string::npos) << shown;
    EXPECT_NE(shown.find(" bytes  0 s left", full), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r[#"), std::string::npos);
    EXPECT_LT(full, shown.find("printed: summary report"));
    const ToolRun onFile = RunTool(dir.path(), args);
    EXPECT_EQ(onFile.status, 0);
    EXPECT_EQ(onFile.err, "");
}

// An invoice's bar counts its copies, which the tool takes from its one reading of the template;
// with --force (lint's refusal off) the count is the same.
TEST(ServeCommand, ProgressBarCountsTheTemplatesCopies) {
    TempDir dir;
    for (const bool force : {false, true}) {
        std::vector<std::string> args{"print", Example("invoice.json"), "--template", Example("invoice-fixed.ini"),
                                      "--capture", "invoice.prn"};
        if (force) args.push_back("--force");
        const std::string shown = RunOnTerminal(dir.path(), args);
        EXPECT_NE(shown.find("  copy 1/3  "), std::string::npos) << shown;
        EXPECT_NE(shown.find("  copy 3/3  "), std::string::npos) << shown;
        EXPECT_EQ(shown.find("  copy 4/"), std::string::npos) << shown;
    }
}

}  // namespace
}  // namespace invoiceprint
