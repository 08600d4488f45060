// Results the tool once reported as success that were not: two runs on one capture, a FIFO
// nobody reads or whose reader leaves, a probe that emptied the capture, Ctrl-C mid-page, and a
// document whose items need several invoices.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "TerminalRun.h"
#include "ToolTestSupport.h"

namespace invoiceprint {
namespace {

using Json = nlohmann::ordered_json;
using tooltest::Contains;
using tooltest::ReadFile;
using tooltest::RunTool;
using tooltest::SourcePath;
using tooltest::TempDir;
using tooltest::TerminalRun;

const std::string kFixed = SourcePath("examples/invoice-fixed.ini");

// An invoice of one electronic-stub copy: some 500 bytes trickled out over about two seconds.
Json StubInvoice(int items = 1) {
    Json document = Json::parse(R"({"values": {"机打号码": "00012345", "开票日期": "202403150930", "税控码": "12345678901234567890", "机器号码": "0000123456789012"},
                                    "properties": {"CopyMode": 2}})");
    int fen = 0;
    for (int i = 1; i <= items; ++i) {
        document["rows"].push_back({{"名称", "物品" + std::to_string(i)}, {"数量", "1"}, {"单价", std::to_string(i) + ".25"},
                                    {"金额", std::to_string(i) + ".25"}});
        fen += i * 100 + 25;
    }
    document["values"]["合计小写"] = std::to_string(fen / 100) + "." + std::to_string(fen % 100);
    return document;
}

class ToolHonestResultsTest : public ::testing::Test {
protected:
    tooltest::ToolRun Run(const std::vector<std::string> &args) { return RunTool(dir_.path(), args); }
    std::string Capture() const { return ReadFile(dir_.File("out/capture.prn")); }
    TempDir dir_;
};

TEST_F(ToolHonestResultsTest, ASecondRunLeavesTheCaptureOfTheFirstAlone) {
    dir_.Write("doc.json", StubInvoice().dump());
    TempDir soloDir;
    soloDir.Write("doc.json", StubInvoice().dump());
    const auto solo = tooltest::RunTool(soloDir.path(), {"print", "doc.json", "--template", kFixed});
    ASSERT_EQ(solo.status, 0) << solo.err;
    const std::string capture = ReadFile(soloDir.File("out/capture.prn"));
    EXPECT_TRUE(Contains(solo.out, "capture: out/capture.prn (" + std::to_string(capture.size()) + " bytes)")) << solo.out;

    // The first run holds a device that takes its bytes at a printer's pace, so it is still
    // printing when the second one tries the same device. Asked nothing, so that the printer gets
    // exactly the job's bytes.
    tooltest::PtyPrinter printer;
    ASSERT_TRUE(printer.ok());
    const std::vector<std::string> print{"print", "doc.json", "--template", kFixed, "--confirm", "off",
                                         "--device", printer.device()};
    const auto first = tooltest::StartTool(dir_.path(), print);
    ASSERT_TRUE(printer.WaitForBytes());
    const auto second = Run(print);
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(Contains(second.err, "cannot open the device " + printer.device() + ": busy: " + printer.slavePath() +
                                         " is held by another program (invoice-print, pid " +
                                         std::to_string(first.pid) + ")"))
        << second.err;

    const auto firstRun = tooltest::FinishTool(first);
    ASSERT_EQ(firstRun.status, 0) << firstRun.err;
    const std::string received = printer.Take();
    EXPECT_EQ(received, capture);
}

TEST_F(ToolHonestResultsTest, AFifoIsWrittenOnlyWhileSomebodyReadsIt) {
    const std::string fifo = dir_.File("printer.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto unread = Run({"feed", "1", "--device", "LPT:printer.fifo"});
    EXPECT_EQ(unread.status, 1);
    EXPECT_EQ(unread.err, "invoice-print feed: cannot open the device LPT:printer.fifo: printer.fifo is a FIFO that "
                          "nobody reads: start its reader first\n");

    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const auto read = Run({"feed", "3", "--device", "LPT:printer.fifo"});
    EXPECT_EQ(read.status, 0) << read.err;
    char bytes[16];
    EXPECT_EQ(::read(reader, bytes, sizeof bytes), 3);
    EXPECT_EQ(std::string(bytes, 3), "\x1b\x64\x03");

    // A reader that leaves mid-page fails the print; it does not end the tool with SIGPIPE.
    dir_.Write("doc.json", StubInvoice().dump());
    const auto printing = tooltest::StartTool(dir_.path(), {"print", "doc.json", "--template", kFixed, "--device",
                                                            "LPT:printer.fifo"});
    // Without a writer the reader sees the end of the input; the print's first bytes are awaited.
    ssize_t got = 0;
    for (int i = 0; i < 2000 && got <= 0; ++i) {
        got = ::read(reader, bytes, sizeof bytes);
        if (got <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(got, 0);
    close(reader);
    const auto left = tooltest::FinishTool(printing);
    EXPECT_EQ(left.status, 1) << "a status of -1 is a death by signal: " << left.err;
    EXPECT_TRUE(Contains(left.err, "the invoice was not printed")) << left.err;
}

TEST_F(ToolHonestResultsTest, ProbeChangesNothingOnTheDevice) {
    ASSERT_EQ(mkdir(dir_.File("out").c_str(), 0700), 0);
    dir_.Write("out/capture.prn", "the last job");
    dir_.Write("printer.prn", "kept");
    const auto capture = Run({"probe"});
    EXPECT_EQ(capture.status, 0) << capture.err;
    EXPECT_EQ(capture.out, "device opens: yes\ncapture: out/capture.prn\n");
    const auto file = Run({"probe", "--device", "LPT:printer.prn"});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(Capture(), "the last job");
    EXPECT_EQ(ReadFile(dir_.File("printer.prn")), "kept");

    const auto missing = Run({"probe", "--device", "LPT:absent.prn"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(access(dir_.File("absent.prn").c_str(), F_OK), 0) << "a probe must not create the file";
}

TEST_F(ToolHonestResultsTest, CtrlCFinishesThePageAndASecondOneStopsAtOnceSayingWhatWasSent) {
    dir_.Write("doc.json", StubInvoice().dump());
    const auto whole = Run({"print", "doc.json", "--template", kFixed});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string complete = Capture();

    // Interrupted on a device that takes the page at a printer's pace (some two seconds), asked
    // nothing so that it gets exactly the job's bytes.
    tooltest::PtyPrinter printer;
    ASSERT_TRUE(printer.ok());
    const std::vector<std::string> print{"print", "doc.json", "--template", kFixed, "--confirm", "off",
                                         "--device", printer.device()};
    {
        TerminalRun run(dir_.path(), print);
        ASSERT_TRUE(printer.WaitForBytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run.Type('\x03');
        std::string screen;
        EXPECT_EQ(run.Finish(&screen), 0) << screen;
        EXPECT_TRUE(Contains(screen, "invoice-print: interrupted: finishing the page so the form stays aligned")) << screen;
        EXPECT_TRUE(Contains(screen, "sent, not confirmed: invoice")) << screen;
        EXPECT_EQ(printer.Take(), complete);
    }
    {
        TerminalRun run(dir_.path(), print);
        ASSERT_TRUE(printer.WaitForBytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run.Type('\x03');
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        run.Type('\x03');
        std::string screen;
        EXPECT_EQ(run.Finish(&screen), 130) << screen;
        const std::string sent = printer.Take();
        EXPECT_LT(sent.size(), complete.size());
        EXPECT_EQ(complete.compare(0, sent.size(), sent), 0) << "what was sent is the start of the page";
        // A printer's port has no size to count what it took, as a capture file has.
        EXPECT_TRUE(Contains(screen, "invoice-print: stopped: part of the page was sent; the page is cut off and the "
                                     "form is spoiled"))
            << screen;
    }
}

TEST_F(ToolHonestResultsTest, SplitPrintsOneInvoiceForEachPartOfTheCheck) {
    // Fourteen items on a form of six item rows: invoices of items 1-6, 7-12 and 13-14.
    Json document = StubInvoice(14);
    document["properties"]["SingleInvoiceLimit"] = 100000;
    document["properties"]["CumulativeLimit"] = 10000000;
    document["properties"]["InvoicesRemaining"] = 10;
    document["values"].erase("合计小写");
    dir_.Write("doc.json", document.dump());

    // The same invoices made by hand: the next numbers, each with the total of its own items.
    const struct {
        int first, last;
        const char *number, *total;
    } parts[] = {{1, 6, "00012345", "22.50"}, {7, 12, "00012346", "58.50"}, {13, 14, "00012347", "27.50"}};
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<tooltest::ToolProcess> runs;
    for (const auto &part : parts) {
        Json one = document;
        one["rows"] = Json::array();
        for (int i = part.first; i <= part.last; ++i) one["rows"].push_back(document["rows"][i - 1]);
        one["values"]["机打号码"] = part.number;
        one["values"]["合计小写"] = part.total;
        dirs.push_back(std::make_unique<TempDir>());
        dirs.back()->Write("doc.json", one.dump());
        runs.push_back(tooltest::StartTool(dirs.back()->path(), {"print", "doc.json", "--template", kFixed}));
    }
    const auto init = Run({"init", "--template", kFixed});
    ASSERT_EQ(init.status, 0) << init.err;
    const std::string initBytes = Capture();

    const auto split = Run({"print", "doc.json", "--template", kFixed, "--split"});
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_TRUE(Contains(split.out, "printed: invoice 1 of 3: 机打号码 00012345, items 1-6, total 22.50\n"
                                    "printed: invoice 2 of 3: 机打号码 00012346, items 7-12, total 58.50\n"
                                    "printed: invoice 3 of 3: 机打号码 00012347, items 13-14, total 27.50\n"))
        << split.out;
    std::string expected = initBytes;
    for (size_t i = 0; i < runs.size(); ++i) {
        ASSERT_EQ(tooltest::FinishTool(runs[i]).status, 0);
        const std::string one = ReadFile(dirs[i]->File("out/capture.prn"));
        ASSERT_EQ(one.compare(0, initBytes.size(), initBytes), 0);
        expected += one.substr(initBytes.size());
    }
    EXPECT_EQ(Capture(), expected);

    // Without --split the print fails as before (the document gives no total of its own), and now
    // says what to do.
    const auto whole = Run({"print", "doc.json", "--template", kFixed, "--allow-total-mismatch"});
    EXPECT_EQ(whole.status, 1);
    EXPECT_TRUE(Contains(whole.err, "\"print --split\" prints one invoice for each part")) << whole.err;
}

}  // namespace
}  // namespace invoiceprint
