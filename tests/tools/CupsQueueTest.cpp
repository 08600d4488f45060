// Print queues end to end: a CUPS server of the test's own with a raw queue in front of
// invoice-print serve, as a shop puts one in front of its shared bill printer. The tool prints
// through the queue as a till does; what reaches the printer is what a file capture holds, byte
// for byte, each job of the library one job of the queue, and a queue that cannot print fails the
// job with its reason, never "printed". Skipped, with the reason on the test's output, only where
// cupsd cannot start.
#include <dlfcn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ServeTestSupport.h"
#include "TerminalRun.h"
#include "ToolTestSupport.h"
#include "invoiceprint/invoiceprint.h"
#include "support/PrivateCupsServer.h"

namespace invoiceprint {
namespace {

using namespace tooltest;
using Clock = std::chrono::steady_clock;
using testsupport::PrivateCupsServer;

constexpr auto kStart = std::chrono::milliseconds(30000);  // a bound for a loaded machine, not a timing
// The library's own bound on a queue's job (30 s and 10 ms a byte) and a margin for a loaded
// machine.
constexpr auto kQueueJob = std::chrono::seconds(90);

std::string Example(const std::string &name) { return SourcePath("examples/" + name); }

std::vector<std::string> InvoiceArgs(const std::string &device) {
    return {"print", Example("invoice.json"), "--template", Example("invoice-fixed.ini"), "--device", device};
}

std::vector<std::string> InitArgs(const std::string &device) {
    return {"init", "--template", Example("invoice-fixed.ini"), "--device", device};
}

std::vector<std::string> SummaryArgs(const std::string &device) {
    return {"summary", Example("summary.json"), "--template", Example("invoice-fixed.ini"), "--device", device};
}

// The captures of a serve --out folder, in the order they were written.
std::vector<std::string> Captures(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".prn") names.push_back(entry.path().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> bytes;
    for (const std::string &name : names) bytes.push_back(ReadFile(name));
    return bytes;
}

// The captures once at least count of them are there: the queue says a job completed when its
// backend has sent the last byte and closed, which may be a moment before serve has seen the
// close and given the capture its name.
std::vector<std::string> Captures(const std::string &folder, size_t count) {
    const auto deadline = Clock::now() + kStart;
    std::vector<std::string> jobs = Captures(folder);
    while (jobs.size() < count && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        jobs = Captures(folder);
    }
    return jobs;
}

// One server for the whole suite: starting cupsd takes a second or so.
class CupsQueueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The library under test loads the CUPS client library as this program would; an arm64
        // build run under qemu on an amd64 machine finds none of its architecture.
        if (void *cups = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL)) {
            dlclose(cups);
        } else {
            why_ = "the CUPS client library libcups.so.2 is not installed for this build's architecture";
            std::printf("CupsQueueTest: skipped: %s\n", why_.c_str());
            return;
        }
        server_ = new PrivateCupsServer();
        why_ = server_->Start();
        if (!why_.empty()) std::printf("CupsQueueTest: skipped, cupsd cannot start here: %s\n", why_.c_str());
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!why_.empty()) GTEST_SKIP() << why_;
    }

    // A device name for a queue of this server.
    static std::string Queue(const std::string &name) { return "LPT:cups://" + server_->Server() + "/" + name; }

    // The reference capture of the same job printed to a file.
    std::string FileCapture(const std::vector<std::string> &args) {
        std::vector<std::string> capture(args.begin(), args.end() - 2);
        capture.insert(capture.end(), {"--capture", "reference.prn"});
        const ToolRun run = RunTool(dir_.path(), capture);
        EXPECT_EQ(run.status, 0) << run.err;
        return ReadFile(dir_.File("reference.prn"));
    }

    static PrivateCupsServer *server_;
    static std::string why_;
    TempDir dir_;
};

PrivateCupsServer *CupsQueueTest::server_ = nullptr;
std::string CupsQueueTest::why_;

// The three-copy invoice and a summary reach the printer behind the queue exactly as a file
// capture holds them, the printer's initialisation a job of its own before each; through the
// server named in the device and through the machine's default server.
TEST_F(CupsQueueTest, JobsArriveAsTheFileCaptureHoldsThem) {
    Background serve(dir_.path(), {"serve", "--listen", "127.0.0.1:0", "--out", "jobs"});
    const std::string printer = serve.Device(kStart);
    ASSERT_EQ(printer.compare(0, 10, "LPT:tcp://"), 0) << printer;
    ASSERT_TRUE(server_->AddRawQueue("front", "socket://" + printer.substr(10)));

    const struct {
        const char *name;
        std::vector<std::string> args;
        std::string program;
    } cases[] = {
        {"invoice, named server", InvoiceArgs(Queue("front")), IP_TOOL_PATH},
        {"summary, named server", SummaryArgs(Queue("front")), IP_TOOL_PATH},
        // CUPS_SERVER is how every CUPS client is pointed at a server other than the machine's.
        {"invoice, default server", InvoiceArgs("LPT:cups://front"), "/usr/bin/env"},
    };
    size_t seen = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        if (c.program == "/usr/bin/env") args.insert(args.begin(), {"CUPS_SERVER=" + server_->Socket(), IP_TOOL_PATH});
        const ToolRun run = RunTool(dir_.path(), args, c.program);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), std::string(c.args[0] == "print" ? "printed: invoice" : "printed: summary report"));
        const std::vector<std::string> jobs = Captures(dir_.File("jobs"), seen + 2);
        // The initialisation and the job itself, each a job of the queue.
        ASSERT_EQ(jobs.size(), seen + 2);
        const std::string expected = FileCapture(c.args);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(jobs[seen] + jobs[seen + 1] == expected);
        seen = jobs.size();
    }
}

// A command sent on its own (a feed) is a small job of the queue that holds exactly its bytes.
TEST_F(CupsQueueTest, ACommandOnItsOwnIsAJobOfItsOwn) {
    Background serve(dir_.path(), {"serve", "--listen", "127.0.0.1:0", "--out", "jobs"});
    const std::string printer = serve.Device(kStart);
    ASSERT_EQ(printer.compare(0, 10, "LPT:tcp://"), 0) << printer;
    ASSERT_TRUE(server_->AddRawQueue("feeds", "socket://" + printer.substr(10)));
    const std::vector<std::string> args{"feed", "3", "--device", Queue("feeds")};
    const ToolRun run = RunTool(dir_.path(), args);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> jobs = Captures(dir_.File("jobs"), 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], FileCapture(args));
    EXPECT_EQ(jobs[0], std::string("\x1B" "d\x03", 3));
}

// Two tills print at once through one queue: every job arrives whole, never mixed with the
// other's, and both tills are told "printed".
TEST_F(CupsQueueTest, TwoTillsAtOnceEachJobWhole) {
    Background serve(dir_.path(), {"serve", "--listen", "127.0.0.1:0", "--out", "jobs"});
    const std::string printer = serve.Device(kStart);
    ASSERT_TRUE(server_->AddRawQueue("shared", "socket://" + printer.substr(10)));
    const std::string expected = FileCapture(InvoiceArgs(Queue("shared")));
    for (const char *till : {"till-1", "till-2"}) ASSERT_EQ(mkdir(dir_.File(till).c_str(), 0755), 0);
    auto first = std::async(std::launch::async, [&] { return RunTool(dir_.File("till-1"), InvoiceArgs(Queue("shared"))); });
    const ToolRun second = RunTool(dir_.File("till-2"), InvoiceArgs(Queue("shared")));
    const ToolRun one = first.get();
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(second.status, 0) << second.err;
    const std::vector<std::string> jobs = Captures(dir_.File("jobs"), 4);
    ASSERT_EQ(jobs.size(), 4u);
    // Each job is the whole initialisation or the whole invoice of the reference, twice each.
    std::vector<std::string> parts = jobs;
    std::sort(parts.begin(), parts.end(), [](const std::string &a, const std::string &b) { return a.size() < b.size(); });
    EXPECT_TRUE(parts[0] == parts[1] && parts[2] == parts[3]);
    EXPECT_TRUE(parts[0] + parts[2] == expected);
}

// A queue that cannot take the job fails it with its reason, within the bound, and the printer
// behind it receives nothing: a missing queue, a stopped one, one that rejects jobs, one that
// wants a password, and a server that is not there.
TEST_F(CupsQueueTest, QueuesThatCannotPrintFailWithTheirReason) {
    Background serve(dir_.path(), {"serve", "--listen", "127.0.0.1:0", "--out", "jobs"});
    const std::string socket = "socket://" + serve.Device(kStart).substr(10);
    ASSERT_TRUE(server_->AddRawQueue("stopped", socket));
    ASSERT_EQ(server_->Run({"cupsdisable", "stopped"}), 0);
    ASSERT_TRUE(server_->AddRawQueue("rejecting", socket));
    ASSERT_EQ(server_->Run({"cupsreject", "rejecting"}), 0);
    ASSERT_TRUE(server_->AddRawQueue("locked", socket));
    ASSERT_EQ(server_->Run({"lpadmin", "-p", "locked", "-o", "printer-op-policy=locked"}), 0);

    const struct {
        const char *device;
        int status;
        const char *reason;
    } cases[] = {
        {"LPT:cups://127.0.0.1:1/front", 1, "the print server 127.0.0.1:1 cannot be reached"},
        {"missing", 1, "\"missing\" on " /* server */ "%s does not exist"},
        {"stopped", 1, "\"stopped\" on %s is stopped"},
        {"rejecting", 1, "\"rejecting\" on %s is rejecting jobs"},
        {"locked", 1, "\"locked\" on %s refused the job: not authorised"},
    };
    for (const auto &c : cases) {
        const std::string device = c.device[0] == 'L' ? std::string(c.device) : Queue(c.device);
        // The printer's set-up on its own is a job of the queue too.
        for (const auto &args : {InvoiceArgs(device), InitArgs(device)}) {
            SCOPED_TRACE(std::string(c.device) + ", " + args[0]);
            const auto started = Clock::now();
            const ToolRun run = RunTool(dir_.path(), args);
            EXPECT_EQ(run.status, c.status) << run.out << run.err;
            EXPECT_EQ(run.out.find("printed"), std::string::npos) << run.out;
            char reason[256];
            std::snprintf(reason, sizeof reason, c.reason, server_->Server().c_str());
            EXPECT_NE(run.err.find(reason), std::string::npos) << reason << "\n" << run.err;
            EXPECT_LT(Clock::now() - started, kQueueJob);
        }
    }
    EXPECT_TRUE(Captures(dir_.File("jobs")).empty());
}

// A queue that takes the printer's set-up and then refuses the invoice's own job (its quota of
// one kilobyte is used up by the set-up) fails the print with the server's reason; the set-up
// alone reached the printer.
TEST_F(CupsQueueTest, AnInvoiceTheQueueRefusesAfterTheSetUpFailsWithTheReason) {
    Background serve(dir_.path(), {"serve", "--listen", "127.0.0.1:0", "--out", "jobs"});
    const std::string printer = serve.Device(kStart);
    ASSERT_TRUE(server_->AddRawQueue("quota", "socket://" + printer.substr(10)));
    ASSERT_EQ(server_->Run({"lpadmin", "-p", "quota", "-o", "job-quota-period=86400", "-o", "job-k-limit=1"}), 0);
    const ToolRun run = RunTool(dir_.path(), InvoiceArgs(Queue("quota")));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.out.find("printed"), std::string::npos) << run.out;
    // One message, the queue's refusal with the server's own words after it, and the job ends
    // there: nothing of the invoice is sent on after it.
    const std::string lead = "invoice-print: printer message (stop): 无法把打印作业交给打印队列：the print queue \"quota\" on " +
                             server_->Server() + " refused the job: ";
    EXPECT_EQ(run.err.compare(0, lead.size(), lead), 0) << run.err;
    const std::string after = run.err.substr(run.err.find('\n') + 1);
    EXPECT_EQ(after.substr(0, after.find(';')), "invoice-print print: the invoice was not printed (see the printer message above)")
        << run.err;
    EXPECT_EQ(Captures(dir_.File("jobs"), 1).size(), 1u);
}

// The C interface of the built library, loaded as a host loads it: what the sequence below
// needs of it.
struct CLibrary {
    CLibrary() : handle(dlopen(IP_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~CLibrary() {
        if (handle != nullptr) dlclose(handle);
    }
    template <typename Fn>
    Fn *Get(const char *name) const {
        return reinterpret_cast<Fn *>(handle != nullptr ? dlsym(handle, name) : nullptr);
    }
    void *handle;
};

std::vector<std::string> queueMessages;  // what the operator was told, in UTF-8
void RecordQueueMessage(void *, const char *text, int) { queueMessages.push_back(text); }

// Print, fail, print again on one printer object and one queue: a queue that takes the first
// job, then rejects jobs, then takes them again. The refused job fails with the queue's reason
// and sends nothing; the next one, on the same object and the same open device, prints and
// reaches the printer as the first did.
TEST_F(CupsQueueTest, PrintFailPrintAgainOnTheSameObjectAndQueue) {
    Background serve(dir_.path(), {"serve", "--listen", "127.0.0.1:0", "--out", "jobs"});
    ASSERT_TRUE(server_->AddRawQueue("flaky", "socket://" + serve.Device(kStart).substr(10)));
    const CLibrary library;
    ASSERT_NE(library.handle, nullptr) << dlerror();
    auto create = library.Get<decltype(invoiceprint_create)>("invoiceprint_create");
    auto release = library.Get<decltype(invoiceprint_release)>("invoiceprint_release");
    auto text = library.Get<decltype(invoiceprint_execute_text_command)>("invoiceprint_execute_text_command");
    auto command = library.Get<decltype(invoiceprint_execute_command)>("invoiceprint_execute_command");
    auto invoice = library.Get<decltype(invoiceprint_create_invoice_data)>("invoiceprint_create_invoice_data");
    auto set = library.Get<decltype(invoiceprint_document_set_value_utf8)>("invoiceprint_document_set_value_utf8");
    auto print = library.Get<decltype(invoiceprint_print_invoice)>("invoiceprint_print_invoice");
    auto drop = library.Get<decltype(invoiceprint_document_release)>("invoiceprint_document_release");
    auto handler = library.Get<decltype(invoiceprint_set_operator_message_handler_utf8)>(
        "invoiceprint_set_operator_message_handler_utf8");
    ASSERT_TRUE(create && release && text && command && invoice && set && print && drop && handler);

    handler(RecordQueueMessage, nullptr);
    queueMessages.clear();
    invoiceprint_printer *p = create();
    ASSERT_EQ(text(p, INVOICEPRINT_LOAD_TEMPLATE, Example("invoice-fixed.ini").c_str(), 0), 1);
    ASSERT_EQ(text(p, INVOICEPRINT_SET_DEVICE_NAME, Queue("flaky").c_str(), 0), 1);
    ASSERT_EQ(command(p, INVOICEPRINT_OPEN_DEVICE, 0, 0), 1);
    invoiceprint_document *d = invoice(p);
    EXPECT_EQ(set(d, "付款方名称", "个人"), 1);
    EXPECT_EQ(set(d, "合计小写", "12.50"), 1);

    EXPECT_EQ(print(p, d), 1);
    EXPECT_TRUE(queueMessages.empty());
    ASSERT_EQ(server_->Run({"cupsreject", "-r", "paper roll being changed", "flaky"}), 0);
    EXPECT_EQ(print(p, d), 0);
    ASSERT_EQ(queueMessages.size(), 1u);
    EXPECT_EQ(queueMessages[0], "无法把打印作业交给打印队列：the print queue \"flaky\" on " + server_->Server() +
                                    " is rejecting jobs (paper roll being changed)");
    queueMessages.clear();
    ASSERT_EQ(server_->Run({"cupsaccept", "flaky"}), 0);
    EXPECT_EQ(print(p, d), 1);
    EXPECT_TRUE(queueMessages.empty());

    drop(d);
    release(p);
    handler(nullptr, nullptr);
    const std::vector<std::string> jobs = Captures(dir_.File("jobs"), 2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_FALSE(jobs[0].empty());
    EXPECT_EQ(jobs[1], jobs[0]);
}

// A queue that wants a password refuses the job of a till at its terminal at once: the cashier is
// never asked for a password that nobody at a till has.
TEST_F(CupsQueueTest, QueueThatWantsAPasswordNeverPromptsAtTheTill) {
    Background serve(dir_.path(), {"serve", "--listen", "127.0.0.1:0", "--out", "jobs"});
    ASSERT_TRUE(server_->AddRawQueue("guarded", "socket://" + serve.Device(kStart).substr(10)));
    ASSERT_EQ(server_->Run({"lpadmin", "-p", "guarded", "-o", "printer-op-policy=locked"}), 0);
    TerminalRun run(dir_.path(), InvoiceArgs(Queue("guarded")));
    std::string screen;
    EXPECT_EQ(run.Finish(&screen), 1) << screen;
    EXPECT_EQ(screen.find("assword"), std::string::npos) << screen;
    EXPECT_NE(screen.find("not authorised"), std::string::npos) << screen;
}

// A printer that stops reading behind the queue: the job is never reported printed. It fails
// when the queue's backend gives up, or when the library's bound passes, and is then withdrawn.
TEST_F(CupsQueueTest, PrinterThatStopsReadingIsNeverPrinted) {
    // It holds the connection as a stalled printer does (serve would otherwise close it when it has
    // been idle a while, and the queue's backend takes a printer that closes as one that is done).
    Background serve(dir_.path(), {"serve", "--listen", "127.0.0.1:0", "--out", "jobs", "--stall-after", "400",
                                   "--idle", "86400"});
    ASSERT_TRUE(server_->AddRawQueue("stalls", "socket://" + serve.Device(kStart).substr(10)));
    const ToolRun run = RunTool(dir_.path(), InvoiceArgs(Queue("stalls")));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.out.find("printed"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace invoiceprint
