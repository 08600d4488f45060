// Confirmation against invoice-print serve, the virtual printer that answers status, over TCP and
// on a pseudo-terminal, from three hosts: the tool, a C program of the C interface and a Python
// program of the package. Each case: the exit status, what the host printed, the message, the
// bytes the printer got and the time the job took.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "ServeTestSupport.h"
#include "ToolTestSupport.h"

namespace invoiceprint {
namespace {

using namespace tooltest;

constexpr auto kStart = std::chrono::milliseconds(30000);  // a bound for a loaded machine, not a timing
const std::string kStatusRequests("\x10\x04\x01\x10\x04\x02\x10\x04\x03\x10\x04\x04", 12);
const std::string kPageRequest("\x1D\x72\x01", 3);

enum class Host { Tool, C, Python };

std::string Example(const std::string &name) { return SourcePath("examples/" + name); }

std::vector<std::string> HostArgs(Host host, const std::string &device, const std::string &mode, std::string *program) {
    switch (host) {
        case Host::Tool:
            *program = IP_TOOL_PATH;
            return {"print", Example("invoice.json"), "--template", Example("invoice-fixed.ini"), "--device", device,
                    "--confirm", mode};
        case Host::C:
            *program = IP_CONFIRM_HOST;
            return {device, Example("invoice-fixed.ini"), mode};
        case Host::Python:
#ifdef IP_PYTHON
            *program = IP_PYTHON;
#endif
            return {SourcePath("bindings/python/tests/confirm_host.py"), device, Example("invoice-fixed.ini"), mode};
    }
    return {};
}

// What each host says for a job that went out, and for one the library stopped with message.
std::string Done(Host host, bool confirmed, const std::string &device) {
    const std::string what = confirmed ? "printed" : "sent, not confirmed";
    return host == Host::Tool ? what + ": invoice\ndevice: " + device + "\n" : what + "\n";
}
std::string Stopped(Host host, const std::string &message) {
    if (host != Host::Tool) return "stop: " + message + "\n";
    return "invoice-print: printer message (stop): " + message +
           "\ninvoice-print print: the invoice was not printed (see the printer message above); if the items do "
           "not fit one form, \"invoice-print check\" says where they split and \"print --split\" prints one "
           "invoice for each part\n";
}

const char kSendFailed[] = "打印失败！请检查票据打印机。\n\n如果出现错误指示灯闪烁，请重新启动票据打印机,然后重试";

// The bytes each host sends a printer that confirms the example: the status requests (the tool
// asks once itself, before the printer's set-up), the job and a page request after each copy.
// Each host's job is of its own size: the tool's sets the printer up first, the C host prints the
// capture tests' invoice.
std::string AllButTheLastByte(Host host) {
    switch (host) {
        case Host::Tool: return "1474";
        case Host::C: return "1651";
        case Host::Python: return "1426";
    }
    return "";
}

struct ServeCase {
    const char *name;
    std::vector<std::string> serve;  // serve's options for the printer
    const char *mode;
    int status;
    bool confirmed;
    const char *message;  // the library's, "" for none
    const char *toolError;  // the tool's own line when it stops before the library (or "")
    enum Bytes { Job, OnlyStatus, OnlyFirstQuestion, Cut } bytes;
};

void RunCases(Host host) {
    const ServeCase cases[] = {
        {"good", {}, "auto", 0, true, "", "", ServeCase::Job},
        // Over TCP the stalled printer's bytes go into the network's buffers and only its silence
        // after the page tells; on a pseudo-terminal a printer that stops reading stops the line,
        // and the write's own bound fails the send.
        {"stall", {"--stall-after", "400"}, "auto", 1, false, "打印机未确认第1联已打印", "", ServeCase::Cut},
        // The line dropped before the last byte of the last copy's question.
        {"drop", {"--drop-after", AllButTheLastByte(host)}, "auto", 1, false, "打印机未确认第3联已打印", "",
         ServeCase::Cut},
        {"paper-out", {"--paper-out"}, "auto", 1, false, "打印机缺纸，未发送打印内容",
         "invoice-print print: the printer is not ready (out of paper), nothing was sent\n", ServeCase::OnlyStatus},
        {"paper-out-after", {"--paper-out-after", "700"}, "auto", 1, false, "打印机未确认第2联已打印：打印机缺纸", "",
         ServeCase::Cut},
        {"no-status-auto", {"--no-status"}, "auto", 0, false, "", "", ServeCase::Job},
        {"no-status-on", {"--no-status"}, "on", 1, false, "打印机没有应答状态查询，未发送打印内容",
         "invoice-print print: the printer did not answer the status request, nothing was sent (is it a write-only "
         "line? --confirm auto prints without confirmation)\n",
         ServeCase::OnlyFirstQuestion},
    };
    TempDir dir;
    std::vector<std::future<void>> runs;
    for (const char *line : {"tcp", "pty"}) {
        for (const ServeCase &c : cases) {
            runs.push_back(std::async(std::launch::async, [&dir, &c, host, line] {
                const std::string name = std::string(line) + "-" + c.name;
                SCOPED_TRACE(name);
                const std::string sub = dir.File(name);
                ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
                std::vector<std::string> args{"serve", "--jobs", "1", "--out", "jobs"};
                if (std::string(line) == "tcp") {
                    args.insert(args.end(), {"--listen", "127.0.0.1:0"});
                } else {
                    args.push_back("--pty");
                }
                args.insert(args.end(), c.serve.begin(), c.serve.end());
                Background serve(sub, args);
                const std::string device = serve.Device(kStart);
                ASSERT_FALSE(device.empty());
                std::string program;
                const std::vector<std::string> hostArgs = HostArgs(host, device, c.mode, &program);
                const auto start = std::chrono::steady_clock::now();
                const ToolRun run = RunTool(sub, hostArgs, program);
                const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start).count();
                EXPECT_EQ(run.status, c.status) << run.err;
                if (c.status == 0) {
                    EXPECT_EQ(run.out, Done(host, c.confirmed, device));
                    EXPECT_EQ(run.err, "");
                } else if (host == Host::Tool && c.toolError[0] != '\0') {
                    EXPECT_EQ(run.err, c.toolError);
                } else if (std::string(c.name) == "stall" && std::string(line) == "pty") {
                    EXPECT_EQ(run.err, Stopped(host, kSendFailed));
                } else {
                    EXPECT_EQ(run.err, Stopped(host, c.message));
                }
                serve.Signal(SIGTERM);
                serve.Wait(kStart);
                const std::string wire = ReadFile(sub + "/jobs/job-0001.prn") + ReadFile(sub + "/jobs/job-0001.partial.prn");
                switch (c.bytes) {
                    case ServeCase::OnlyStatus: EXPECT_EQ(wire, kStatusRequests); break;
                    case ServeCase::OnlyFirstQuestion: EXPECT_EQ(wire, kStatusRequests.substr(0, 3)); break;
                    case ServeCase::Job:
                        EXPECT_EQ(wire.substr(0, 3), kStatusRequests.substr(0, 3));
                        EXPECT_EQ(wire.size() > 1000 && (c.confirmed ? wire.substr(wire.size() - 3) == kPageRequest : true), true);
                        break;
                    case ServeCase::Cut:
                        EXPECT_EQ(wire.substr(0, kStatusRequests.size()), kStatusRequests);
                        break;
                }
                // The paced send (50 ms every 11 bytes), the page's bound (2 s and the same again)
                // and the questions before and after (1 s each at most).
                EXPECT_LE(elapsedMs, 2 * (2000 + 2000 * 50 / 11) + 6000 + 1500);
            }));
        }
    }
    for (auto &run : runs) run.get();
}

TEST(ServeConfirmation, ThroughTheTool) { RunCases(Host::Tool); }
TEST(ServeConfirmation, ThroughACHost) { RunCases(Host::C); }
#ifdef IP_PYTHON
TEST(ServeConfirmation, ThroughAPythonHost) {
    setenv("INVOICEPRINT_LIBRARY", IP_LIBRARY_PATH, 1);
    RunCases(Host::Python);
}
#endif

}  // namespace
}  // namespace invoiceprint
