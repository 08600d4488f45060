// The library as a host drives it: loaded with dlopen, fed documents through its interface, and
// printing to a capture file or a pseudo-terminal.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/GoldenDocuments.h"
#include "e2e/LoadedLibrary.h"
#include "e2e/OperatorMessageHook.h"
#include "invoiceprint/InvoicePrint.h"
#include "support/GoldenFiles.h"
#include "support/JobFixtures.h"

#include "support/PseudoTerminal.h"
#include "support/TcpTestPrinter.h"

namespace {

using jobfixtures::Gbk;
using jobfixtures::Hex;
using jobfixtures::ReadFile;
using jobfixtures::TempDir;
using jobfixtures::TemplateText;
using jobfixtures::Utf8;

using namespace golden;

class Host {
public:
    Host() : object_(e2e::Factory() != nullptr ? e2e::Factory()() : nullptr) {}
    ~Host() {
        if (object_ != nullptr) object_->Release();
    }
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    IInvoicePrint *operator->() const { return object_; }
    int Command(int code, const std::string &text = "", int count = 0) {
        return object_->ExecuteCommand(code, reinterpret_cast<intptr_t>(text.c_str()), count);
    }
    int Open(const std::string &deviceName) {
        Command(InvoicePrintSetDeviceName, deviceName);
        return Command(InvoicePrintOpenDevice);
    }
    int Load(const std::string &path) { return Command(InvoicePrintLoadTemplate, path); }

private:
    IInvoicePrint *object_;
};


std::vector<std::string> MessagesUtf8() {
    std::vector<std::string> out;
    for (const e2e::OperatorMessage &m : e2e::OperatorMessages()) out.push_back(Utf8(m.gbkText) + "/" + std::to_string(m.icon));
    return out;
}

std::string GoldenPath(const std::string &name) { return std::string(IP_GOLDEN_DIR) + "/captures/" + name; }

// Compares a capture with its reviewed golden file. With IP_UPDATE_CAPTURES set a file capture
// replaces the golden file instead, for review before it is committed (and the test fails).
void ExpectGolden(const std::string &name, const std::string &actual, bool fromFile = true) {
    const std::string path = GoldenPath(name);
    if (fromFile && testsupport::GoldenRewriteRequested("IP_UPDATE_CAPTURES")) {
        testsupport::RewriteGolden("IP_UPDATE_CAPTURES", path, actual);
        return;
    }
    const std::string golden = ReadFile(path);
    ASSERT_FALSE(golden.empty()) << "no golden capture " << path;
    EXPECT_TRUE(actual == golden) << name << " differs from its golden capture.\nactual:\n"
                                  << Utf8(actual) << "\ngolden:\n" << Utf8(golden);
}

size_t Count(const std::string &haystack, const std::string &needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

// A pseudo-terminal standing in for a printer on a serial port: everything the library writes to
// the slave is read from the master as it arrives, with its arrival time.
class PtyPrinter {
public:
    struct Arrival {
        std::chrono::steady_clock::time_point at;
        size_t bytes;
    };

    PtyPrinter() {
        if (!testsupport::OpenRawPseudoTerminal(&master_, &slave_, &name_)) return;
        reader_ = std::thread([this] { Read(); });
    }
    ~PtyPrinter() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    PtyPrinter(const PtyPrinter &) = delete;
    PtyPrinter &operator=(const PtyPrinter &) = delete;

    std::string DeviceName() const { return "COM:" + name_; }
    // What arrived, once all of it has: the end mark written behind the job's bytes is read.
    std::string Received() {
        if (!testsupport::WriteEndMark(slave_)) stop_ = true;
        reader_.join();
        if (!testsupport::StripEndMark(&bytes_)) ADD_FAILURE() << "the end mark never arrived";
        // The mark's bytes are no arrival of the library's.
        size_t extra = arrivals_.empty() ? 0 : testsupport::EndMark().size();
        while (extra > 0 && !arrivals_.empty()) {
            const size_t cut = std::min(extra, arrivals_.back().bytes);
            arrivals_.back().bytes -= cut;
            extra -= cut;
            if (arrivals_.back().bytes == 0) arrivals_.pop_back();
        }
        return bytes_;
    }
    const std::vector<Arrival> &Arrivals() const { return arrivals_; }

private:
    void Read() {
        char buffer[4096];
        // Only a test gone wrong reaches this: the end mark is written within seconds of the job.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!stop_ && std::chrono::steady_clock::now() < giveUp) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            bytes_.append(buffer, static_cast<size_t>(n));
            arrivals_.push_back({std::chrono::steady_clock::now(), static_cast<size_t>(n)});
            if (testsupport::EndsWithEndMark(bytes_)) return;
        }
    }

    int master_ = -1;
    int slave_ = -1;
    std::string name_;
    std::string bytes_;
    std::vector<Arrival> arrivals_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// Checks the progress hook's calls of a job: after every chunk of every page, and only then, the
// bytes of the page sent so far and its size. Returns the pages' sizes.
std::vector<int> ProgressPages(const std::vector<e2e::ProgressCall> &calls) {
    std::vector<int> pages;
    int expectedSent = 0;
    for (const e2e::ProgressCall &call : calls) {
        if (expectedSent == 0) pages.push_back(call.bytesTotal);
        EXPECT_EQ(call.bytesTotal, pages.back());
        expectedSent = std::min(expectedSent + 11, call.bytesTotal);
        EXPECT_EQ(call.bytesSent, expectedSent);
        if (call.bytesSent == call.bytesTotal) expectedSent = 0;
    }
    EXPECT_EQ(expectedSent, 0) << "the last page's progress stopped short";
    size_t chunks = 0;
    for (int total : pages) chunks += (static_cast<size_t>(total) + 10) / 11;
    EXPECT_EQ(calls.size(), chunks);
    return pages;
}

class PrintEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(e2e::Factory(), nullptr) << dlerror();
        e2e::ClearOperatorMessages();
        e2e::ClearProgressCalls();
        capture = dir.Write("capture.prn", "");
    }
    void UseTemplate(const InvoiceOptions &o = {}) { ASSERT_EQ(host.Load(dir.Write("form.ini", InvoiceTemplate(o))), 1); }
    void OpenCapture() { ASSERT_EQ(host.Open("LPT:" + capture), 1); }
    std::string Wire() const { return ReadFile(capture); }

    TempDir dir;
    std::string capture;
    Host host;
};

TEST_F(PrintEndToEnd, ThreeCopyInvoiceOnAFile) {
    UseTemplate();
    OpenCapture();
    Document invoice(host->CreateInvoiceData());
    FillExampleInvoice(invoice);
    e2e::ClearProgressCalls();
    EXPECT_EQ(host->PrintInvoice(invoice.get()), 1);
    const std::string wire = Wire();
    // The host's progress hook heard of each page, whose sizes add up to the capture without its
    // commands.
    const std::vector<int> pages = ProgressPages(e2e::ProgressCalls());
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(static_cast<size_t>(pages[0] + pages[1] + pages[2]),
              wire.size() - kPreamble.size() - kCut.size() - 3 * kFeedBeforeTear.size());
    // The cut comes once, before the first copy; each copy ends with the feed before tearing.
    EXPECT_EQ(wire.substr(0, kPreamble.size() + kCut.size()), kPreamble + kCut);
    EXPECT_EQ(Count(wire, kCut), 1u);
    EXPECT_EQ(Count(wire, kFeedBeforeTear), 3u);
    // Copy kinds 1, 3, 3: the invoice copy's title once, the stub's twice.
    EXPECT_EQ(Count(wire, Gbk("发票联")), 1u);
    EXPECT_EQ(Count(wire, Gbk("存根联")), 2u);
    EXPECT_TRUE(MessagesUtf8().empty());
    ExpectGolden("invoice-three-copies.prn", wire);
}

TEST_F(PrintEndToEnd, ThreeCopyInvoiceOnASerialPort) {
    UseTemplate();
    PtyPrinter printer;
    ASSERT_EQ(host.Open(printer.DeviceName()), 1);
    Document invoice(host->CreateInvoiceData());
    FillExampleInvoice(invoice);
    EXPECT_EQ(host->PrintInvoice(invoice.get()), 1);
    // Each command sequence starts by clearing the port's buffers; nothing already sent may be
    // lost by that, so the line carries exactly what the file device receives.
    ExpectGolden("invoice-three-copies.prn", printer.Received(), false);
}

TEST_F(PrintEndToEnd, SingleCopyMode) {
    UseTemplate();
    OpenCapture();
    Document invoice(host->CreateInvoiceData());
    FillExampleInvoice(invoice);
    invoice->SetProperty(InvoicePrintCopyMode, 2);
    EXPECT_EQ(host->PrintInvoice(invoice.get()), 1);
    const std::string wire = Wire();
    EXPECT_EQ(Count(wire, kCut), 0u);
    EXPECT_EQ(Count(wire, kFeedBeforeTear), 1u);
    EXPECT_EQ(Count(wire, Gbk("电子存根")), 1u);
    ExpectGolden("invoice-single-copy.prn", wire);
}

TEST_F(PrintEndToEnd, ATemplateOfNoCopiesPrintsNothingAndSaysSo) {
    InvoiceOptions o;
    o.copies = 0;
    UseTemplate(o);
    OpenCapture();
    Document invoice(host->CreateInvoiceData());
    FillExampleInvoice(invoice);
    EXPECT_EQ(host->PrintInvoice(invoice.get()), 0);
    EXPECT_EQ(Wire(), "");
    EXPECT_EQ(MessagesUtf8(), std::vector<std::string>{u8"打印模板的发票联数为0!/1"});
}

TEST_F(PrintEndToEnd, TheTemplateIsTheProcesssWhicheverObjectLoadedIt) {
    // Loaded through one object, printed through another that never loaded one; then a failed
    // load through the printing object leaves the process's template in force.
    UseTemplate();
    Host other;
    ASSERT_EQ(other.Open("LPT:" + capture), 1);
    Document invoice(other->CreateInvoiceData());
    FillExampleInvoice(invoice);
    EXPECT_EQ(other->PrintInvoice(invoice.get()), 1);
    const std::string first = Wire();
    EXPECT_EQ(other.Load(dir.Write("broken.ini", "no blocks here")), 0);
    EXPECT_EQ(other->PrintInvoice(invoice.get()), 1);
    EXPECT_EQ(Wire(), first + first);
    EXPECT_TRUE(MessagesUtf8().empty());
}

TEST_F(PrintEndToEnd, SummaryOfEachKind) {
    UseTemplate();
    OpenCapture();
    std::string before;
    for (int kind : {0, 1}) {
        Document summary(host->CreateSummaryData());
        FillExampleSummary(summary, kind);
        EXPECT_EQ(host->PrintSummary(summary.get()), 1);
        const std::string wire = Wire().substr(before.size());
        before = Wire();
        const std::string head = kSummaryLead + kPreamble + kCut;
        EXPECT_EQ(Hex(wire.substr(0, head.size())), Hex(head)) << kind;
        ASSERT_GE(wire.size(), head.size() + kFeedBeforeTear.size());
        EXPECT_EQ(wire.substr(wire.size() - kFeedBeforeTear.size()), kFeedBeforeTear) << kind;
        // Only the first kind prints the invoice code and number range.
        EXPECT_EQ(Count(wire, "00001001"), kind == 0 ? 1u : 0u);
        ExpectGolden("summary-kind" + std::to_string(kind) + ".prn", wire);
    }
    EXPECT_TRUE(MessagesUtf8().empty());
}

// A bill printer on the network, reached over IPv4 and IPv6: the invoice and a summary arrive
// exactly as on the file device. The open's connection is its probe and the second open keeps it,
// so the printer sees one connection, which carries both jobs.
TEST_F(PrintEndToEnd, ThreeCopyInvoiceAndSummaryOnANetworkPrinter) {
    UseTemplate();
    const std::string golden = ReadFile(GoldenPath("invoice-three-copies.prn")) + ReadFile(GoldenPath("summary-kind0.prn"));
    for (int family : {AF_INET, AF_INET6}) {
        testsupport::TcpTestPrinter::Options options;
        options.family = family;
        testsupport::TcpTestPrinter printer(options);
        ASSERT_TRUE(printer.ok());
        SCOPED_TRACE(printer.DeviceName());
        ASSERT_EQ(host.Open(printer.DeviceName()), 1);
        ASSERT_EQ(host.Open(printer.DeviceName()), 1);
        Document invoice(host->CreateInvoiceData());
        FillExampleInvoice(invoice);
        EXPECT_EQ(host->PrintInvoice(invoice.get()), 1);
        Document summary(host->CreateSummaryData());
        FillExampleSummary(summary, 0);
        EXPECT_EQ(host->PrintSummary(summary.get()), 1);
        host.Command(InvoicePrintCloseDevice);
        const std::string wire = printer.Finish();
        EXPECT_EQ(printer.connections(), 1);
        EXPECT_TRUE(wire == golden) << "received " << Hex(wire) << "\nexpected " << Hex(golden);
        EXPECT_TRUE(MessagesUtf8().empty());
    }
}

TEST_F(PrintEndToEnd, PageIsPacedInRealTime) {
    UseTemplate();
    PtyPrinter printer;
    ASSERT_EQ(host.Open(printer.DeviceName()), 1);
    Document summary(host->CreateSummaryData());
    FillExampleSummary(summary, 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host->PrintSummary(summary.get()), 1);
    const std::string wire = printer.Received();
    const size_t head = kSummaryLead.size() + kPreamble.size() + kCut.size();
    ASSERT_GT(wire.size(), kCut.size() + kFeedBeforeTear.size());
    const size_t page = wire.size() - wire.find(kCut) - kCut.size() - kFeedBeforeTear.size();
    const size_t chunks = (page + 10) / 11;
    // Each chunk is followed by a 50 ms pause, so by any moment no more can have arrived than the
    // chunks the pauses so far allow. A busy reader only sees bytes later, which never breaks
    // this bound; a page sent without its pauses does.
    ASSERT_FALSE(printer.Arrivals().empty());
    const auto last = printer.Arrivals().back().at;
    EXPECT_GE(last - start, std::chrono::milliseconds(50 * static_cast<long>(chunks - 1)));
    size_t arrived = 0;
    for (const PtyPrinter::Arrival &a : printer.Arrivals()) {
        arrived += a.bytes;
        const size_t pausesSoFar = static_cast<size_t>((a.at - start) / std::chrono::milliseconds(50));
        EXPECT_LE(arrived, head + 11 * (pausesSoFar + 1) + kFeedBeforeTear.size());
    }
    // The page and what follows it arrive whole and in order (the commands before it may be
    // cleared before this side reads them, see above).
    const std::string golden = ReadFile(GoldenPath("summary-kind1.prn"));
    ASSERT_GT(golden.size(), head);
    EXPECT_EQ(wire.substr(wire.size() - (golden.size() - head)), golden.substr(head));
}

struct MessageCase {
    const char *what;
    InvoiceOptions options;
    int items;
    bool summary;
    const char *message;  // UTF-8; null: none
};

TEST_F(PrintEndToEnd, EveryLayoutFailureTellsTheOperatorOnce) {
    InvoiceOptions tooWide;
    tooWide.nameWidth = 30;  // the detail columns no longer fit the row
    InvoiceOptions tooSmall;
    tooSmall.lineWidth = 100;  // 180 rows cannot hold 250 detail rows and the caption row
    tooSmall.maxLines = 250;
    InvoiceOptions nothing;
    nothing.placed = false;
    InvoiceOptions offRow;
    offRow.captions = false;
    offRow.machineCol = 60;  // the machine number starts beyond the row
    InvoiceOptions narrowSummary;
    narrowSummary.lineWidth = 20;  // the summary's values start beyond the row
    const MessageCase cases[] = {
        {"detail rows exhausted", InvoiceOptions{}, 7, false, "发票明细打印空间不足!"},
        {"template error", tooWide, 1, false, "模板配置错误!"},
        {"buffer too small", tooSmall, 1, false, "发票打印文件缓冲区不足!"},
        {"empty page", nothing, 1, false, "打印失败!"},
        {"silent failure", offRow, 1, false, nullptr},
        {"summary template error", narrowSummary, 0, true, "模板配置错误!"},
        {"summary buffer too small", tooSmall, 0, true, "汇总报表文件缓冲区不足!"},
    };
    OpenCapture();
    for (const MessageCase &c : cases) {
        UseTemplate(c.options);
        e2e::ClearOperatorMessages();
        const size_t sentBefore = Wire().size();
        int result;
        if (c.summary) {
            Document summary(host->CreateSummaryData());
            FillExampleSummary(summary, 0);
            result = host->PrintSummary(summary.get());
        } else {
            Document invoice(host->CreateInvoiceData());
            for (int i = 0; i < c.items; ++i) invoice.AddItem("A", "1", "1.00", "1.00");
            result = host->PrintInvoice(invoice.get());
        }
        EXPECT_EQ(result, 0) << c.what;
        const std::vector<std::string> expected =
            c.message ? std::vector<std::string>{std::string(c.message) + "/1"} : std::vector<std::string>{};
        EXPECT_EQ(MessagesUtf8(), expected) << c.what;
        // A failed summary layout still has the paper fed ahead and the preamble sent, nothing more.
        if (c.summary) {
            EXPECT_EQ(Hex(Wire().substr(sentBefore)), Hex(kSummaryLead + kPreamble)) << c.what;
        }
    }
}

TEST_F(PrintEndToEnd, ClosedDeviceAndForeignDocuments) {
    UseTemplate();
    Document invoice(host->CreateInvoiceData());
    FillExampleInvoice(invoice);
    const std::string sendFailed = "打印失败！请检查票据打印机。\n\n如果出现错误指示灯闪烁，请重新启动票据打印机,然后重试/1";
    EXPECT_EQ(host->PrintInvoice(invoice.get()), 0);
    EXPECT_EQ(MessagesUtf8(), std::vector<std::string>{sendFailed});
    e2e::ClearOperatorMessages();
    Document summary(host->CreateSummaryData());
    EXPECT_EQ(host->PrintSummary(summary.get()), 0);
    EXPECT_EQ(MessagesUtf8(), std::vector<std::string>{sendFailed});

    // Documents the library did not make are never read: nothing is sent, nothing shown.
    e2e::ClearOperatorMessages();
    OpenCapture();
    int notADocument[16] = {};
    EXPECT_EQ(host->PrintInvoice(nullptr), 0);
    EXPECT_EQ(host->PrintSummary(reinterpret_cast<IPrintData *>(notADocument)), 0);
    EXPECT_EQ(Wire(), "");
    EXPECT_TRUE(MessagesUtf8().empty());
    EXPECT_EQ(host->CheckInvoice(reinterpret_cast<IPrintData *>(notADocument)), 0);
    EXPECT_EQ(host->GetErrorCode(), 6);
    EXPECT_EQ(Utf8(host->GetErrorText()), "一般错误");
    EXPECT_EQ(host->CheckInvoice(nullptr), 0);
    EXPECT_EQ(host->GetErrorCode(), 6);
}

// A one-copy form whose number, totals and summary values each have room for the widest value,
// so every figure can be read off the wire whole.
std::string WideValueTemplate() {
    return TemplateText(
        "[发票属性]\n发票类型=0\n是否打印标题=0\n发票宽度=60\n发票联数=1\n"
        "[发票号]\n列=0\n行=1\n行数=1\n宽度=12\n"
        "[合计小写]\n列=0\n行=2\n行数=1\n宽度=20\n"
        "[合计大写]\n列=0\n行=3\n行数=1\n宽度=60\n"
        "[项目明细]\n列=0\n行=4\n最大打印行数=6\n排列顺序=1234\n"
        "商名称宽度=16\n数量宽度=8\n单价宽度=10\n金额宽度=14\n"
        "+++end\n"
        "[发票汇总]\n是否打印标题=0\n"
        "[发票起始号]\n列=0\n行=1\n行数=1\n宽度=12\n"
        "[正常发票份数]\n列=20\n行=1\n行数=1\n宽度=12\n"
        "[正常发票开具金额]\n列=0\n行=2\n行数=1\n宽度=20\n"
        "+++end\n[发票汇总]\n+++end\n");
}

// Amounts and numbers come through over the whole unsigned 32-bit range, as the records print
// and compare them; beyond it they stay at the top instead of wrapping to a small amount. The
// figures and words are worked out by hand.
TEST_F(PrintEndToEnd, AmountsAndNumbersOverTheWholeUnsignedRange) {
    struct {
        const char *amount;  // as the host writes it, in yuan
        uint32_t fen;        // what the record holds, read as unsigned
        const char *figures;
        const char *words;
    } const amounts[] = {
        {"21474836.47", 2147483647u, "￥21474836.47", "贰仟壹佰肆拾柒万肆仟捌佰叁拾陆元肆角柒分"},
        {"21474836.48", 2147483648u, "￥21474836.48", "贰仟壹佰肆拾柒万肆仟捌佰叁拾陆元肆角捌分"},
        {"42949672.95", 4294967295u, "￥42949672.95", "肆仟贰佰玖拾肆万玖仟陆佰柒拾贰元玖角伍分"},
        {"42949672.96", 4294967295u, "￥42949672.95", "肆仟贰佰玖拾肆万玖仟陆佰柒拾贰元玖角伍分"},
        {"99999999999", 4294967295u, "￥42949672.95", "肆仟贰佰玖拾肆万玖仟陆佰柒拾贰元玖角伍分"},
        // -300 fen, printed and compared as the unsigned number of its bits.
        {"-3", 4294966996u, "￥42949669.96", "肆仟贰佰玖拾肆万玖仟陆佰陆拾玖元玖角陆分"},
    };
    struct {
        const char *text;
        const char *printed;
    } const numbers[] = {
        {"2147483647", "2147483647"}, {"2147483648", "2147483648"}, {"4294967295", "4294967295"},
        {"4294967296", "4294967295"}, {"123", "00000123"},
    };
    ASSERT_EQ(host.Load(dir.Write("wide.ini", WideValueTemplate())), 1);
    OpenCapture();
    for (size_t i = 0; i < std::size(amounts); ++i) {
        const auto &a = amounts[i];
        const auto &n = numbers[i % std::size(numbers)];
        const size_t before = Wire().size();
        Document invoice(host->CreateInvoiceData());
        invoice.Set("机打号码", n.text);
        invoice.Set("合计小写", a.amount);
        invoice.AddItem("A", "1", "1.00", "1.00");
        ASSERT_EQ(host->PrintInvoice(invoice.get()), 1) << a.amount;
        const std::string page = Utf8(Wire().substr(before));
        EXPECT_NE(page.find(a.figures), std::string::npos) << a.amount << "\n" << page;
        EXPECT_NE(page.find(a.words), std::string::npos) << a.amount << "\n" << page;
        EXPECT_NE(page.find(n.printed), std::string::npos) << n.text << "\n" << page;

        // The check compares the item with the single-invoice limit as unsigned numbers: one fen
        // below refuses it (4), the amount itself passes.
        for (const uint32_t limit : {a.fen - 1, a.fen}) {
            Document check(host->CreateCheckData());
            check.AddItem("A", "1", "1.00", a.amount);
            check->SetProperty(InvoicePrintSingleInvoiceLimit, static_cast<int>(limit));
            check->SetProperty(InvoicePrintCumulativeLimit, -1);  // 4294967295 fen
            check->SetProperty(InvoicePrintInvoicesRemaining, 9);
            const bool passes = limit == a.fen;
            EXPECT_EQ(host->CheckInvoice(check.get()), passes ? 1 : 0) << a.amount << " against " << limit;
            EXPECT_EQ(host->GetErrorCode(), passes ? 0 : 4) << a.amount << " against " << limit;
        }
    }

    // The summary's numbers and amounts likewise.
    const size_t before = Wire().size();
    Document summary(host->CreateSummaryData());
    summary->SetProperty(InvoicePrintSummaryKind, 0);
    summary.Set("发票起始号码", "4294967295");
    summary.Set("正常开票份数", "2147483648");
    summary.Set("正常开票金额", "42949672.95");
    ASSERT_EQ(host->PrintSummary(summary.get()), 1);
    const std::string report = Wire().substr(before);
    EXPECT_NE(report.find("4294967295          2147483648"), std::string::npos) << report;
    EXPECT_NE(report.find("42949672.95"), std::string::npos) << report;
}

// The example form with the payee's or payer's row moved below the page (400 of the 204 rows a
// check lays out and the 368 of a print, 48 bytes and the line end a row).
std::string ExampleWithRowMoved(const char *section) {
    std::string t = ReadFile(std::string(IP_SOURCE_DIR) + "/examples/invoice-fixed.ini");
    const size_t at = t.find(Gbk(section));
    const size_t rowAt = at == std::string::npos ? at : t.find(Gbk("\r\n行 = "), at);
    if (rowAt == std::string::npos) return "";
    const size_t end = t.find("\r\n", rowAt + 2);
    t.replace(rowAt, end - rowAt, Gbk("\r\n行 = 400"));
    return t;
}

// A check lays its trial invoices out without names; a name that has no row on the page must
// still fail it, before a form is spent, and every print of the form must fail, with or without
// the name, before any of the page is sent.
TEST_F(PrintEndToEnd, NameBelowThePageFailsTheCheckAndEveryPrint) {
    for (const auto &c : {std::pair<const char *, const char *>{"[收款单位]", "收款方名称"},
                          std::pair<const char *, const char *>{"[付款单位]", "付款方名称"}}) {
        const std::string form = ExampleWithRowMoved(c.first);
        ASSERT_FALSE(form.empty()) << c.first;
        ASSERT_EQ(host.Load(dir.Write("moved.ini", form)), 1) << c.first;

        Document check(host->CreateCheckData());
        check.AddItem("A", "1", "1.00", "1.00");
        check->SetProperty(InvoicePrintSingleInvoiceLimit, 100000);
        check->SetProperty(InvoicePrintCumulativeLimit, 100000);
        check->SetProperty(InvoicePrintInvoicesRemaining, 9);
        EXPECT_EQ(host->CheckInvoice(check.get()), 0) << c.first;
        EXPECT_EQ(host->GetErrorCode(), 6) << c.first;
        EXPECT_EQ(Utf8(host->GetErrorText()), "一般错误") << c.first;

        for (const bool named : {true, false}) {
            jobfixtures::WriteFile(capture, "");
            OpenCapture();
            e2e::ClearOperatorMessages();
            Document invoice(host->CreateInvoiceData());
            if (named) invoice.Set(c.second, "个人");
            invoice.AddItem("A", "1", "1.00", "1.00");
            EXPECT_EQ(host->PrintInvoice(invoice.get()), 0) << c.first << (named ? " named" : " unnamed");
            EXPECT_EQ(MessagesUtf8(), std::vector<std::string>{"发票打印文件缓冲区不足!/1"}) << c.first;
            // The job's preamble and the cut before the first copy go out before the page is laid
            // out; nothing of the page follows them.
            EXPECT_EQ(Hex(Wire()), Hex(kPreamble + kCut)) << c.first << (named ? " named" : " unnamed");
            host.Command(InvoicePrintCloseDevice);
        }
    }
}

// The host's invoice check, read back as the host reads it: the error pair and the breaks.
struct CheckCase {
    const char *what;
    int invoiceType;  // -1: no template loaded
    std::vector<std::string> amounts;
    int single, cumulative, issued, remaining, refund;
    int code;
    std::vector<int> breaks;
};

std::string CheckTemplate(int invoiceType) {
    return TemplateText("[发票属性]\n发票类型=" + std::to_string(invoiceType) +
                        "\n发票宽度=48\n[项目明细]\n列=0\n行=3\n最大打印行数=6\n"
                        "商名称宽度=16\n数量宽度=8\n单价宽度=10\n金额宽度=10\n"
                        "+++end\n[发票汇总]\n+++end\n[发票汇总]\n+++end\n");
}

TEST_F(PrintEndToEnd, InvoiceCheck) {
    const std::vector<std::string> ten(10, "1.00");
    const int big = 100000000;
    // The rules themselves are the engine's tests; here each error code reaches the host with its
    // text, and an invoice break with its item.
    const CheckCase cases[] = {
        {"no template", -1, {"1.00"}, big, big, 0, 9, 0, 1, {}},
        {"variable form, seven items", 1, std::vector<std::string>(7, "1.00"), big, big, 0, 9, 0, 2, {}},
        {"no items", 0, {}, big, big, 0, 9, 0, 3, {}},
        {"one fen above the single limit", 0, {"5.01"}, 500, big, 0, 9, 0, 4, {}},
        {"30 and 20 against 100 less 60", 0, {"0.30", "0.20"}, big, 100, 60, 9, 0, 5, {}},
        {"the same for a refund", 0, {"0.30", "0.20"}, big, 100, 60, 9, 1, 5, {}},
        {"ten items, one invoice left", 0, ten, big, big, 0, 1, 0, 7, {5}},
        {"ten items, two invoices left", 0, ten, big, big, 0, 2, 0, 0, {5}},
    };
    const char *texts[] = {"", "未加载打印模板", "不定长发票长度超限", "商品数目非法", "单件商品的小计超出单张发票限额",
                           "商品条目合计金额超出开票累计限额", "一般错误", "发票不足，需结帐"};
    for (const CheckCase &c : cases) {
        Host checker;  // a fresh object: its template flag starts unset
        if (c.invoiceType >= 0) {
            ASSERT_EQ(checker.Load(dir.Write("check.ini", CheckTemplate(c.invoiceType))), 1);
        }
        Document check(checker->CreateCheckData());
        for (const std::string &amount : c.amounts) check.AddItem("A", "1", "1.00", amount);
        check->SetProperty(InvoicePrintIsRefund, c.refund);
        check->SetProperty(InvoicePrintSingleInvoiceLimit, c.single);
        check->SetProperty(InvoicePrintCumulativeLimit, c.cumulative);
        check->SetProperty(InvoicePrintCumulativeIssued, c.issued);
        check->SetProperty(InvoicePrintInvoicesRemaining, c.remaining);
        EXPECT_EQ(checker->CheckInvoice(check.get()), c.code == 0 ? 1 : 0) << c.what;
        EXPECT_EQ(checker->GetErrorCode(), c.code) << c.what;
        const std::string text = c.refund != 0 ? "商品条目合计金额超出退票累计限额" : texts[c.code];
        EXPECT_EQ(Utf8(checker->GetErrorText()), text) << c.what;
        std::vector<int> breaks;
        for (int i = 0; i < 100; ++i)
            if (check->IsInvoiceBreak(i)) breaks.push_back(i);
        EXPECT_EQ(breaks, c.breaks) << c.what;
    }

    // A document the library did not make is a general error.
    UseTemplate();
    int notADocument = 0;
    EXPECT_EQ(host->CheckInvoice(reinterpret_cast<IPrintData *>(&notADocument)), 0);
    EXPECT_EQ(host->GetErrorCode(), 6);
    EXPECT_EQ(Utf8(host->GetErrorText()), texts[6]);

    // One object, a failure and then a success: the error pair is cleared.
    Document check(host->CreateCheckData());
    EXPECT_EQ(host->CheckInvoice(check.get()), 0);
    EXPECT_EQ(host->GetErrorCode(), 3);
    check.AddItem("A", "1", "1.00", "1.00");
    check->SetProperty(InvoicePrintSingleInvoiceLimit, big);
    check->SetProperty(InvoicePrintCumulativeLimit, big);
    check->SetProperty(InvoicePrintInvoicesRemaining, 1);
    EXPECT_EQ(host->CheckInvoice(check.get()), 1);
    EXPECT_EQ(host->GetErrorCode(), 0);
    EXPECT_STREQ(host->GetErrorText(), "");
    // A failed print leaves the check's error pair alone.
    EXPECT_EQ(host->CheckInvoice(Document(host->CreateCheckData()).get()), 0);
    Document invoice(host->CreateInvoiceData());
    e2e::ClearOperatorMessages();
    EXPECT_EQ(host->PrintInvoice(invoice.get()), 0);
    EXPECT_EQ(host->GetErrorCode(), 3);
}

}  // namespace
