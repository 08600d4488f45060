#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/GbkLiterals.h"
#include "engine/BillPrinter.h"
#include "engine/JobPacing.h"
#include "layout/PageModel.h"
#include "support/RecordingEnv.h"
#include "support/JobFixtures.h"
#include "template/PrintTemplate.h"
#include "layout/SummaryElements.h"

namespace invoiceprint {
namespace {

using jobfixtures::Hex;
using jobfixtures::ReadFile;
using jobfixtures::TempDir;
using jobfixtures::Utf8;

// The copies a job prints, as the engine and the tool's progress bar both count them: a single
// copy is one page whatever the template says, else the template's count within 0..3.
TEST(JobPacing, CopiesPrintedByMode) {
    struct Case { int copyCount; int copyMode; int pages; };
    const Case cases[] = {
        {-1, 1, 0}, {0, 1, 0}, {1, 1, 1}, {3, 1, 3}, {4, 1, 3}, {99, 3, 3},
        {0, 2, 1}, {5, 2, 1}, {-1, 2, 1},
    };
    for (const Case &c : cases) {
        InvoiceTemplate invoice{};
        invoice.copyCount = c.copyCount;
        EXPECT_EQ(InvoiceCopiesPrinted(invoice, c.copyMode), c.pages) << c.copyCount << " copies, mode " << c.copyMode;
    }
}

const std::string kPreamble("\x1C\x53\x00\x00\x1B\x33\x18\x1B\x21\x01", 10);
const std::string kCut("\x1D\x56\x42\x1E", 4);
const std::string kFeedBeforeTear("\x1B\x4A\x78", 3);

// Logs stream writes with their sizes and pauses, in the order they happen.
class PacingEnv : public RecordingEnv {
public:
    std::vector<std::string> events;

    PlatformStatus OpenStream(const std::string &path, std::unique_ptr<ByteStream> *stream) override {
        std::unique_ptr<ByteStream> inner;
        const PlatformStatus opened = RecordingEnv::OpenStream(path, &inner);
        if (opened.ok()) *stream = std::make_unique<LoggedStream>(this, std::move(inner));
        return opened;
    }
    void Pause(uint32_t ms) override {
        RecordingEnv::Pause(ms);
        events.push_back("pause " + std::to_string(ms));
    }
    void ReportProgress(int bytesSent, int bytesTotal) override {
        RecordingEnv::ReportProgress(bytesSent, bytesTotal);
        events.push_back("progress " + std::to_string(bytesSent) + "/" + std::to_string(bytesTotal));
    }

private:
    class LoggedStream : public ByteStream {
    public:
        LoggedStream(PacingEnv *env, std::unique_ptr<ByteStream> inner) : env_(env), inner_(std::move(inner)) {}
        PlatformStatus Write(const void *data, size_t count, size_t *written) override {
            env_->events.push_back("write " + std::to_string(count));
            return inner_->Write(data, count, written);
        }
        PlatformStatus Flush() override {
            env_->events.push_back("flush");
            return inner_->Flush();
        }
        bool NeedsPacing() const override { return inner_->NeedsPacing(); }

    private:
        PacingEnv *env_;
        std::unique_ptr<ByteStream> inner_;
    };
};

class PrintJobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = TheTemplate();
        std::memset(&TheTemplate(), 0, sizeof(PrintTemplate));
        TheTemplate().loaded = 1;
        InvoiceTemplate &t = TheTemplate().invoice;
        t.lineWidth = 40;
        t.lineSpacing = 24;
        t.feedToTearOffset = 30;
        t.feedBeforeTear = 120;
        t.copyCount = 3;
        capture_ = dir_.Write("capture.prn", "");
        // The capture stands in for a printer's port, which is paced.
        env.PaceStreams(true);
    }
    void TearDown() override { TheTemplate() = saved_; }

    void Open() { ASSERT_EQ(printer.OpenDevice("LPT:" + capture_), 1); }
    std::string Wire() const { return ReadFile(capture_); }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const RecordingEnv::Message &m : env.messages()) out.push_back(Utf8(m.text) + "/" + std::to_string(m.icon));
        return out;
    }
    static std::string Message(const char *gbk) { return Utf8(gbk) + "/1"; }

    PacingEnv env;
    CBillPrinter printer{&env};
    SummaryRecord summary{};

private:
    PrintTemplate saved_;
    TempDir dir_;
    std::string capture_;
};

TEST_F(PrintJobsTest, PageGoesOutInElevenByteChunksWithProgressAndAPauseAfterEach) {
    Open();
    const std::string page = "ABCDEFGHIJKLMNOPQRSTUVW";  // 23 bytes
    ASSERT_EQ(printer.SendPage(reinterpret_cast<const uint8_t *>(page.data()), 23), 1);
    // The host hears of each chunk once it is out, and not of the feed that follows the page. The
    // feed gets a chunk's pause too, and then the device is asked again whether it took the end.
    EXPECT_EQ(env.events, (std::vector<std::string>{"write 11", "flush", "progress 11/23", "pause 50", "write 11",
                                                    "flush", "progress 22/23", "pause 50", "write 1", "flush",
                                                    "progress 23/23", "pause 50", "write 3", "flush", "pause 50",
                                                    "flush"}));
    EXPECT_EQ(Wire(), page + kFeedBeforeTear);
}

// A regular file cannot overflow: the same chunks, flushes and progress reports, the same bytes,
// and no pause at all.
TEST_F(PrintJobsTest, PageGoesToARegularFileInTheSameChunksWithoutPauses) {
    env.PaceStreams(false);
    Open();
    const std::string page = "ABCDEFGHIJKLMNOPQRSTUVW";  // 23 bytes
    ASSERT_EQ(printer.SendPage(reinterpret_cast<const uint8_t *>(page.data()), 23), 1);
    EXPECT_EQ(env.events, (std::vector<std::string>{"write 11", "flush", "progress 11/23", "write 11", "flush",
                                                    "progress 22/23", "write 1", "flush", "progress 23/23",
                                                    "write 3", "flush", "flush"}));
    EXPECT_EQ(Wire(), page + kFeedBeforeTear);
    EXPECT_TRUE(env.pauses().empty());
}

TEST_F(PrintJobsTest, EmptyPageAndClosedDevice) {
    const uint8_t byte = 'A';
    EXPECT_EQ(printer.SendPage(&byte, 1), 0);
    Open();
    EXPECT_EQ(printer.SendPage(&byte, 0), 1);
    EXPECT_EQ(Wire(), kFeedBeforeTear);
    EXPECT_EQ(env.pauses(), std::vector<uint32_t>{50});  // after the feed only
    EXPECT_TRUE(env.progress().empty());
    printer.CloseDevice();
    EXPECT_EQ(printer.SendPage(&byte, 1), 0);
    EXPECT_EQ(Wire(), kFeedBeforeTear);
}

TEST_F(PrintJobsTest, ShortSerialChunkClearsBothBuffersAndEndsTheSend) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    close(slave);
    ASSERT_EQ(printer.OpenDevice(std::string("COM:") + name), 1);
    env.ClearRecords();
    env.LimitWrites(5);
    const std::string page(23, 'x');
    EXPECT_EQ(printer.SendPage(reinterpret_cast<const uint8_t *>(page.data()), 23), 0);
    EXPECT_EQ(env.calls(), (std::vector<std::string>{"Serial.Write", "Serial.ClearReceiveBuffer",
                                                     "Serial.ClearTransmitBuffer"}));
    EXPECT_TRUE(env.pauses().empty());
    EXPECT_TRUE(env.progress().empty());
    printer.CloseDevice();
    close(master);
}

// Places an element on one line of the page.
void Place(TemplateElement &element, uint16_t col, uint16_t row, uint16_t width) {
    element.col = col;
    element.row = row;
    element.lines = 1;
    element.width = width;
}

// The tax number at the first row, so an invoice page holds " T".
void PlaceTaxNo() { Place(TheTemplate().invoice.elements[ElementTaxNo - 1], 1, 1, 20); }

// The summary's void count at row 2, column 2.
void PlaceVoidCount() { Place(TheTemplate().summaryLayout1.elements[SummaryVoidCount - 1], 2, 2, 10); }

TEST_F(PrintJobsTest, JobsThatWouldPrintNoCopyAreRefusedBeforeAnythingIsSent) {
    PlaceTaxNo();
    struct Case {
        const char *what;
        bool loaded;
        int copyCount;
        const char *invoiceMessage;
        const char *summaryMessage;  // null: the summary prints
    } cases[] = {
        {"no template in the process", false, 3, gbk::kMsgNoTemplate, gbk::kMsgNoTemplate},
        {"no template, all zero", false, 0, gbk::kMsgNoTemplate, gbk::kMsgNoTemplate},
        {"a template of no copies", true, 0, gbk::kMsgNoCopies, nullptr},
        {"a negative copy count", true, -1, gbk::kMsgNoCopies, nullptr},
    };
    InvoiceRecord record{};
    std::strcpy(record.TaxNo, "T");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TheTemplate().loaded = c.loaded ? 1 : 0;
        TheTemplate().invoice.copyCount = c.copyCount;
        for (uint8_t copyMode : {1, 2}) {
            Open();
            env.ClearRecords();
            EXPECT_EQ(printer.PrintInvoice(record, copyMode), 0);
            EXPECT_EQ(Messages(), std::vector<std::string>{Message(c.invoiceMessage)});
            EXPECT_EQ(Wire(), "");
            printer.CloseDevice();
        }
        Open();
        env.ClearRecords();
        EXPECT_EQ(printer.PrintSummaryReport(summary), c.summaryMessage ? 0 : 1);
        if (c.summaryMessage) {
            EXPECT_EQ(Messages(), std::vector<std::string>{Message(c.summaryMessage)});
            EXPECT_EQ(Wire(), "");
            EXPECT_EQ(printer.PrintSummary(summary, 1), 0);
            EXPECT_EQ(Wire(), "");
        } else {
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(Wire(), "\x1B\x4A\x6C" + kPreamble + kCut + kFeedBeforeTear);
        }
        printer.CloseDevice();
    }
    // One copy is enough.
    TheTemplate().loaded = 1;
    TheTemplate().invoice.copyCount = 1;
    Open();
    env.ClearRecords();
    EXPECT_EQ(printer.PrintInvoice(record, 1), 1);
    EXPECT_EQ(Wire(), kPreamble + kCut + " T\n" + kFeedBeforeTear);
    EXPECT_TRUE(Messages().empty());
}

// A printer that takes the first n bytes of a job and then no more, for every n short of the
// whole job: the job fails with the one send message wherever the bytes stop (the preamble, the
// cut, any chunk of the page, the last feed), and the printer got exactly those n bytes.
TEST_F(PrintJobsTest, APrinterGoneAtAnyByteOrRefusingAnyOneWriteFailsTheJobOnce) {
    PlaceTaxNo();
    TheTemplate().invoice.copyCount = 2;
    PlaceVoidCount();
    summary.VoidCount = 3;
    InvoiceRecord record{};
    std::strcpy(record.TaxNo, "T");
    const std::string page = " T\n" + kFeedBeforeTear;
    struct Job {
        const char *what;
        std::string wire;
        std::function<int()> run;
    } jobs[] = {
        {"two copies", kPreamble + kCut + page + page, [&] { return printer.PrintInvoice(record, 1); }},
        {"single copy", kPreamble + page, [&] { return printer.PrintInvoice(record, 2); }},
        {"summary report", "\x1B\x4A\x6C" + kPreamble + kCut + " \n  3\n" + kFeedBeforeTear,
         [&] { return printer.PrintSummaryReport(summary); }},
    };
    for (const Job &job : jobs) {
        for (size_t n = 0; n <= job.wire.size(); ++n) {
            SCOPED_TRACE(std::string(job.what) + ", printer gone after " + std::to_string(n) + " bytes");
            Open();
            env.ClearRecords();
            env.AcceptOnly(n);
            const bool whole = n == job.wire.size();
            EXPECT_EQ(job.run(), whole ? 1 : 0);
            EXPECT_EQ(Messages(), whole ? std::vector<std::string>{} : std::vector<std::string>{Message(gbk::kMsgSendFailed)});
            EXPECT_EQ(Hex(Wire()), Hex(job.wire.substr(0, n)));
            env.AcceptOnly(SIZE_MAX);
            printer.CloseDevice();
        }
        // One write refused and every other taken, as by a printer that stalls a moment: the job
        // ends at that write, whichever it is (the lead feed and the cut as much as a page), and
        // writes nothing after it.
        Open();
        env.ClearRecords();
        ASSERT_EQ(job.run(), 1);
        const int writes = env.CountCalls("Stream.Write");
        printer.CloseDevice();
        for (int k = 0; k < writes; ++k) {
            SCOPED_TRACE(std::string(job.what) + ", write " + std::to_string(k) + " of " + std::to_string(writes) +
                         " refused");
            Open();
            env.ClearRecords();
            env.RefuseWrite(k);
            EXPECT_EQ(job.run(), 0);
            EXPECT_EQ(Messages(), std::vector<std::string>{Message(gbk::kMsgSendFailed)});
            EXPECT_EQ(env.CountCalls("Stream.Write"), k + 1);
            env.RefuseWrite(-1);
            printer.CloseDevice();
        }
    }
}

TEST_F(PrintJobsTest, CopiesAreLimitedToThreeAndOnlyTheFirstIsCut) {
    PlaceTaxNo();
    const std::string page = " T\n" + kFeedBeforeTear;
    struct Case {
        int copyCount;
        uint8_t copyMode;
        int pages;
        bool cut;
    } cases[] = {
        {5, 1, 3, true},   // at most three copies: kinds 1, 3, 3 (the golden captures show them)
        {3, 2, 1, false},  // single-copy mode: one electronic-stub copy, never cut
        {1, 3, 1, true},
    };
    for (const Case &c : cases) {
        Open();
        TheTemplate().invoice.copyCount = c.copyCount;
        InvoiceRecord record{};
        std::strcpy(record.TaxNo, "T");
        record.CopyKind = c.copyMode;
        EXPECT_EQ(printer.PrintInvoice(record, c.copyMode), 1) << c.copyCount;
        std::string expected = kPreamble + (c.cut ? kCut : "");
        for (int i = 0; i < c.pages; ++i) expected += page;
        EXPECT_EQ(Hex(Wire()), Hex(expected)) << c.copyCount << "/" << int(c.copyMode);
        EXPECT_EQ(record.CopyKind, c.copyMode) << "the job prints copies of the record";
        printer.CloseDevice();
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PrintJobsTest, InvoiceLeavesTheCallersRecordAlone) {
    // The job prints copies of the record, setting only their copy kind; the caller's record,
    // issue date and copy kind included, is what it was.
    Open();
    TheTemplate().invoice.copyCount = 3;
    InvoiceRecord record{};
    const uint8_t date[7] = {0x20, 0x09, 0x12, 0x31, 0x23, 0x59, 0x77};
    std::memcpy(record.IssueDate, date, 7);
    record.CopyKind = 1;
    printer.PrintInvoice(record, 1);
    uint8_t after[7];
    std::memcpy(after, record.IssueDate, 7);
    EXPECT_EQ(Hex(std::string(after, after + 7)), "20 09 12 31 23 59 77 ");
    EXPECT_EQ(record.CopyKind, 1);
}

TEST_F(PrintJobsTest, EmptyInvoicePageFailsThePrint) {
    // Nothing placed: the page holds no row, so there is nothing to print.
    Open();
    InvoiceRecord record{};
    EXPECT_EQ(printer.PrintInvoice(record, 1), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{Message(gbk::kMsgPrintFailed)});
    EXPECT_EQ(Wire(), kPreamble + kCut);
}

TEST_F(PrintJobsTest, SummaryWireOrder) {
    Open();
    PlaceVoidCount();
    summary.VoidCount = 3;
    EXPECT_EQ(printer.PrintSummary(summary, 1), 1);
    EXPECT_EQ(Wire(), kPreamble + kCut + " \n  3\n" + kFeedBeforeTear);
    EXPECT_EQ(env.pauses(), (std::vector<uint32_t>{50, 50}));  // the one chunk, the feed
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PrintJobsTest, EmptySummaryStillCutsAndFeeds) {
    Open();
    EXPECT_EQ(printer.PrintSummary(summary, 1), 1);
    EXPECT_EQ(Wire(), kPreamble + kCut + kFeedBeforeTear);
    EXPECT_EQ(printer.PrintSummary(summary, 0), 1);
    EXPECT_EQ(Wire(), kPreamble + kCut + kFeedBeforeTear + kPreamble + kFeedBeforeTear);
}

TEST_F(PrintJobsTest, SummaryFailuresTellTheOperator) {
    struct Case {
        const char *what;
        int col, row, maxLines;
        const char *message;  // null: none
    } cases[] = {
        {"no room on the row", 81, 1, 0, gbk::kMsgTemplateError},
        {"below the page", 0, 1000, 0, gbk::kMsgSummaryBuffer},
        {"detail limit left negative", 0, 1, -1, gbk::kMsgSummarySpace},
        {"name beyond its 52 bytes", 60, 1, 0, nullptr},
    };
    Open();
    for (const Case &c : cases) {
        TheTemplate().invoice.lineWidth = 80;
        TheTemplate().invoice.details.maxLines = c.maxLines;
        std::memset(&TheTemplate().summaryLayout1, 0, sizeof(SummaryTemplate));
        // The taxpayer name is fitted in print units and placed within 52 bytes.
        TemplateElement &e = TheTemplate().summaryLayout1.elements[SummaryTaxpayerName - 1];
        e.col = static_cast<uint16_t>(c.col);
        e.row = static_cast<uint16_t>(c.row);
        e.lines = 1;
        e.width = 50;
        std::strcpy(summary.TaxpayerName, "X");
        env.ClearRecords();
        EXPECT_EQ(printer.PrintSummary(summary, 1), 0) << c.what;
        const std::vector<std::string> expected =
            c.message ? std::vector<std::string>{Message(c.message)} : std::vector<std::string>{};
        EXPECT_EQ(Messages(), expected) << c.what;
    }
}

TEST_F(PrintJobsTest, JobsOnAClosedDeviceFailOnce) {
    EXPECT_EQ(printer.PrintSummary(summary, 1), 0);
    EXPECT_EQ(printer.PrintSummaryReport(summary), 0);
    PlaceTaxNo();
    InvoiceRecord record{};
    std::strcpy(record.TaxNo, "T");
    EXPECT_EQ(printer.PrintInvoice(record, 1), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>(3, Message(gbk::kMsgSendFailed)));
}

}  // namespace
}  // namespace invoiceprint
