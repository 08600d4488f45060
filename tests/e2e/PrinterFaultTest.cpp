// A printer that fails while the library, loaded as a host loads it, is printing to it: it stops
// taking data, is unplugged, sends XOFF on a line without flow control, is held by someone else,
// does not exist, or vanishes between two copies; on the network, it stops reading, resets the
// connection, refuses it, or has a name that does not resolve. Every job must end with its result and the
// operator's one message within the serial write time-out plus a margin, leave no descriptor
// open, and never send a byte twice: what reached the printer is always a prefix of what a
// healthy printer receives.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/LoadedLibrary.h"
#include "e2e/OperatorMessageHook.h"
#include "invoiceprint/InvoicePrint.h"
#include "support/JobFixtures.h"
#include "support/ProcessCounters.h"

#include "support/PseudoTerminal.h"
#include "support/TcpTestPrinter.h"

namespace {

using Clock = std::chrono::steady_clock;
using jobfixtures::Gbk;
using jobfixtures::Hex;
using jobfixtures::ReadFile;
using jobfixtures::TempDir;
using jobfixtures::TemplateText;

// The engine's serial write time-out for one 11-byte chunk (5000 ms + 10 ms a byte).
constexpr auto kWriteTimeout = std::chrono::milliseconds(5000 + 10 * 11);
// What may stand between the fault and the job's end besides the time-out: the rest of the job's
// own work (a few system calls and one message, under 50 ms natively). Valgrind runs this about
// fifty times slower and a loaded two-core machine may halve that again, which stays well under
// ten seconds; a job that hangs never ends, and CTest's time limit ends the test.
constexpr auto kMargin = std::chrono::seconds(10);
// Tells a printer that vanished from one that stopped taking data, by how long after the fault
// the job ended. Vanished, the next write fails at once (EIO): the job ends within a pause (50 ms)
// and its own remaining work, under a second even under valgrind. Held off, the write that
// blocks waits out its time-out (5110 ms from its start); the fault is noted by a reader that may
// lag behind the writer, by a pause or two natively and under a second under valgrind, so the job
// ends more than 4 s after the noted fault. The line between them leaves 2.5 s to either side.
constexpr auto kTimeOutSeen = std::chrono::milliseconds(2500);

const std::string kFeedBeforeTear("\x1B\x4A\x90", 3);
const std::string kCut("\x1D\x56\x42", 3);
const char kSendFailedUtf8[] =
    "打印失败！请检查票据打印机。\n\n如果出现错误指示灯闪烁，请重新启动票据打印机,然后重试";

// A small form so a page is a second of trickling, not ten.
std::string FaultTemplate(int copies) {
    return TemplateText(
        "[发票属性]\n标题=故障\n发票类型=0\n是否打印标题=1\n撕纸前进纸量=144\n发票宽度=24\n行间距=30\n"
        "发票联数=" + std::to_string(copies) + "\n是否打印分次打印标题=3\n"
        "[发票标题]\n列=0\n行=1\n行数=1\n宽度=24\n标题=测试发票\n"
        "[发票号]\n列=0\n行=2\n行数=1\n宽度=16\n标题=号码:\n"
        "[付款单位]\n列=0\n行=3\n行数=1\n宽度=20\n标题=付款:\n"
        "[合计小写]\n列=0\n行=8\n行数=1\n宽度=16\n标题=合计:\n"
        "[项目明细]\n列=0\n行=4\n最大打印行数=3\n商名称宽度=6\n数量宽度=4\n单价宽度=5\n金额宽度=6\n"
        "[命令]\n第1条=2,1B 45 01\n"
        "+++end\n[发票汇总]\n+++end\n[发票汇总]\n+++end\n");
}

// One copy of 100 item rows: some 2.5 KB, twice what the smallest receive buffer of a network
// printer holds, so a printer that stops reading makes the job stall before its end.
constexpr int kLongJobItems = 100;
std::string LongJobTemplate() {
    return TemplateText(
        "[发票属性]\n标题=故障\n发票类型=1\n是否打印标题=1\n撕纸前进纸量=144\n发票宽度=24\n行间距=30\n"
        "发票联数=1\n是否打印分次打印标题=3\n"
        "[发票号]\n列=0\n行=1\n行数=1\n宽度=16\n标题=号码:\n"
        "[项目明细]\n列=0\n行=2\n最大打印行数=" + std::to_string(kLongJobItems) + "\n"
        "商名称宽度=6\n数量宽度=4\n单价宽度=5\n金额宽度=6\n"
        "+++end\n[发票汇总]\n+++end\n[发票汇总]\n+++end\n");
}

class Host {
public:
    Host() : object_(e2e::Factory()()) {}
    ~Host() { Release(); }
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    int Command(int code, const std::string &text = "") {
        return object_->ExecuteCommand(code, reinterpret_cast<intptr_t>(text.c_str()), 0);
    }
    // A command whose first parameter is a number (the feeds' counts).
    int NumberCommand(int code, intptr_t number) { return object_->ExecuteCommand(code, number, 0); }
    int Open(const std::string &device) {
        Command(InvoicePrintSetDeviceName, device);
        return Command(InvoicePrintOpenDevice);
    }
    // An invoice of the given number of items (at least two).
    int Print(int items = 2) {
        IPrintData *d = object_->CreateInvoiceData();
        auto set = [d](const char *key, const char *value) { d->SetValue(Gbk(key).c_str(), Gbk(value).c_str()); };
        set("机打号码", "1234");
        set("付款方名称", "个人");
        set("合计小写", "12.50");
        set("开票日期", "201004060905");
        for (int i = 0; i < items; ++i) {
            IPrintRow *row = d->NewRow();
            row->SetValue(Gbk("名称").c_str(), Gbk(i % 2 == 0 ? "铅笔" : "橡皮").c_str());
            row->SetValue(Gbk("数量").c_str(), "5");
            row->SetValue(Gbk("单价").c_str(), "1.25");
            row->SetValue(Gbk("金额").c_str(), "6.25");
            d->AddRow(row);
        }
        const int result = object_->PrintInvoice(d);
        d->Release();
        return result;
    }
    void Release() {
        if (object_ != nullptr) object_->Release();
        object_ = nullptr;
    }

private:
    IInvoicePrint *object_;
};

using testsupport::CountOpenFds;

// The printer's end of a serial line: a pseudo-terminal whose master is read from a thread as
// bytes arrive. Once a given number of bytes has arrived the thread does the fault: it closes the
// master (unplugged), holds the line off (XOFF with output flow control on, as a printer with a
// full buffer does), or only sends the XOFF byte.
class FaultLine {
public:
    enum class Fault { None, Unplug, HoldOff, XoffByte };

    FaultLine() {
        if (!testsupport::OpenRawPseudoTerminal(&master_, &slave_, &name_)) return;
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~FaultLine() {
        Finish();
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    FaultLine(const FaultLine &) = delete;
    FaultLine &operator=(const FaultLine &) = delete;

    bool ok() const { return master_ >= 0; }
    std::string DeviceName() const { return "COM:" + name_; }
    // Descriptors of this line that the line itself has closed (the master, once unplugged).
    int ClosedFds() const { return unplugged_ ? 1 : 0; }

    void Start(Fault fault, size_t afterBytes) {
        fault_ = fault;
        afterBytes_ = afterBytes;
        reader_ = std::thread([this] { Read(); });
    }
    // Returns everything that arrived once the reader has it all: the test writes an end mark
    // behind the library's bytes and the reader stops when the mark arrives (or at once when the
    // line was unplugged, since nothing can arrive then). The mark is not part of the result.
    std::string Finish() {
        if (reader_.joinable()) {
            if (fault_ == Fault::HoldOff && faultDone_) Send('\x11');  // anything held back would show now
            if (!unplugged_ && !testsupport::WriteEndMark(slave_)) stop_ = true;
            reader_.join();
            if (!testsupport::StripEndMark(&received_) && !unplugged_) ADD_FAILURE() << "the end mark never arrived";
        }
        return received_;
    }
    bool faultDone() const { return faultDone_; }
    Clock::time_point faultAt() const { return faultAt_; }
    // The printer that held the line off takes data again (XON).
    void Resume() { Send('\x11'); }
    bool OutputFlowControlOn() const {
        termios t{};
        tcgetattr(slave_, &t);
        return (t.c_iflag & IXON) != 0;
    }

private:
    void Read() {
        char buffer[4096];
        // Only a test gone wrong reaches this: the end mark is written within seconds of the job.
        const auto giveUp = Clock::now() + std::chrono::seconds(120);
        while (!stop_ && Clock::now() < giveUp) {
            if (!faultDone_ && fault_ != Fault::None && received_.size() >= afterBytes_) DoFault();
            if (unplugged_) return;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) continue;
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) received_.append(buffer, static_cast<size_t>(n));
            if (testsupport::EndsWithEndMark(received_)) return;
        }
    }
    void DoFault() {
        faultAt_ = Clock::now();
        faultDone_ = true;
        switch (fault_) {
            case Fault::Unplug:
                close(master_);
                master_ = -1;
                unplugged_ = true;
                break;
            case Fault::HoldOff: {
                termios t{};
                tcgetattr(slave_, &t);
                t.c_iflag |= IXON;
                tcsetattr(slave_, TCSANOW, &t);
                Send('\x13');
                break;
            }
            case Fault::XoffByte: Send('\x13'); break;
            case Fault::None: break;
        }
    }
    void Send(char c) {
        if (master_ >= 0 && write(master_, &c, 1) == 1) tcdrain(master_);
    }

    int master_ = -1;
    int slave_ = -1;
    std::string name_;
    Fault fault_ = Fault::None;
    size_t afterBytes_ = 0;
    std::string received_;  // written by the reader thread only, read after it has stopped
    std::atomic<bool> stop_{false};
    std::atomic<bool> faultDone_{false};
    std::atomic<bool> unplugged_{false};
    Clock::time_point faultAt_{};
    std::thread reader_;
};

class PrinterFault : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(e2e::Factory(), nullptr) << dlerror();
        e2e::ClearOperatorMessages();
    }

    std::string TemplatePath(int copies) { return dir.Write("form" + std::to_string(copies) + ".ini", FaultTemplate(copies)); }

    // What a healthy printer receives for the job: the same job on a file.
    std::string HealthyStream(int copies) { return HealthyStream(TemplatePath(copies), 2); }
    std::string HealthyStream(const std::string &templatePath, int items) {
        const std::string capture = dir.Write("healthy.prn", "");
        Host host;
        EXPECT_EQ(host.Command(InvoicePrintLoadTemplate, templatePath), 1);
        EXPECT_EQ(host.Open("LPT:" + capture), 1);
        EXPECT_EQ(host.Print(items), 1);
        host.Release();
        e2e::ClearOperatorMessages();
        return ReadFile(capture);
    }

    // Prints on the line with its fault armed; returns the job's result.
    int PrintThrough(FaultLine &line, int copies, FaultLine::Fault fault, size_t afterBytes) {
        fdsBefore = CountOpenFds();
        Host host;
        EXPECT_EQ(host.Command(InvoicePrintLoadTemplate, TemplatePath(copies)), 1);
        EXPECT_EQ(host.Open(line.DeviceName()), 1);
        lineFlowControlOn = line.OutputFlowControlOn();
        line.Start(fault, afterBytes);
        const int result = host.Print();
        // The close discards nothing on a pseudo-terminal (its driver never reports output
        // queued), so what the library wrote is all read later, behind the end mark.
        host.Release();
        released = Clock::now();
        return result;
    }

    static void ExpectOneSendFailureMessage() {
        const auto &messages = e2e::OperatorMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].gbkText, Gbk(kSendFailedUtf8));
        EXPECT_EQ(messages[0].icon, 1);
    }

    // A device that does not open, met by a host of its own with a template: the open is refused,
    // each of stillRefused then answers 0 as well, and the print fails within bound with the one
    // send-failure message; the host gone, no descriptor is left open.
    void ExpectOpenAndPrintRefused(const std::string &device, std::initializer_list<int> stillRefused,
                                   std::chrono::milliseconds bound) {
        const int fds = CountOpenFds();
        {
            Host host;
            ASSERT_EQ(host.Command(InvoicePrintLoadTemplate, TemplatePath(1)), 1);
            const auto start = Clock::now();
            EXPECT_EQ(host.Open(device), 0);
            for (int command : stillRefused) EXPECT_EQ(host.Command(command), 0) << "command " << command;
            EXPECT_EQ(host.Print(), 0);
            EXPECT_LE(Clock::now() - start, bound);
        }
        ExpectOneSendFailureMessage();
        EXPECT_EQ(CountOpenFds(), fds);
    }

    // Every command sequence starts by clearing the port's buffers. On a UART the sequence before
    // has been drained by then; a pseudo-terminal cannot wait for its reader, so the preamble,
    // cleared a moment after it was written by the cut that follows it, may not reach this side.
    static std::string WithPreamble(const std::string &received, const std::string &healthy) {
        const std::string preamble = healthy.substr(0, healthy.find(kCut));
        return received.compare(0, preamble.size(), preamble) == 0 ? received : preamble + received;
    }

    static void ExpectPrefix(const std::string &arrived, const std::string &healthy) {
        const std::string received = WithPreamble(arrived, healthy);
        EXPECT_LE(received.size(), healthy.size());
        EXPECT_EQ(received, healthy.substr(0, received.size()))
            << "received " << Hex(received) << "\nhealthy  " << Hex(healthy);
    }

    TempDir dir;
    int fdsBefore = 0;
    bool lineFlowControlOn = false;
    Clock::time_point released{};  // when the job ended, plus the time the close took
};

// Half-way through the page the printer stops taking data (the line is held off, as a printer
// with a full buffer holds it) or is unplugged (the master closed: writes fail with EIO).
TEST_F(PrinterFault, StopsTakingDataOrIsUnpluggedMidPage) {
    const std::string healthy = HealthyStream(1);
    for (FaultLine::Fault fault : {FaultLine::Fault::HoldOff, FaultLine::Fault::Unplug}) {
        SCOPED_TRACE(fault == FaultLine::Fault::HoldOff ? "held off" : "unplugged");
        e2e::ClearOperatorMessages();
        FaultLine line;
        ASSERT_TRUE(line.ok());
        EXPECT_EQ(PrintThrough(line, 1, fault, healthy.size() / 2), 0);
        ASSERT_TRUE(line.faultDone());
        EXPECT_LE(released - line.faultAt(), kWriteTimeout + kMargin);
        // Held off, the job waited out the write time-out; unplugged, it saw the printer vanish.
        if (fault == FaultLine::Fault::HoldOff) {
            EXPECT_GE(released - line.faultAt(), kTimeOutSeen) << "the job ended before its write time-out";
        } else {
            EXPECT_LT(released - line.faultAt(), kTimeOutSeen) << "the job waited for a printer that was gone";
        }
        ExpectOneSendFailureMessage();
        const std::string received = line.Finish();
        EXPECT_LT(received.size(), healthy.size());
        ExpectPrefix(received, healthy);
        EXPECT_EQ(CountOpenFds() + line.ClosedFds(), fdsBefore);
    }
}

// The library sets the line up without flow control, so an XOFF from the printer is only a byte
// that nobody reads: the job goes on to its end as on a healthy line.
TEST_F(PrinterFault, XoffWithoutXonOnALineWithoutFlowControl) {
    const std::string healthy = HealthyStream(1);
    FaultLine line;
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(PrintThrough(line, 1, FaultLine::Fault::XoffByte, healthy.size() / 3), 1);
    EXPECT_FALSE(lineFlowControlOn);
    ASSERT_TRUE(line.faultDone());
    EXPECT_TRUE(e2e::OperatorMessages().empty());
    EXPECT_EQ(WithPreamble(line.Finish(), healthy), healthy);
    EXPECT_EQ(CountOpenFds(), fdsBefore);
}

TEST_F(PrinterFault, VanishesBetweenTwoCopies) {
    const std::string healthy = HealthyStream(2);
    const size_t firstCopyEnd = healthy.find(kFeedBeforeTear);
    ASSERT_NE(firstCopyEnd, std::string::npos);
    ASSERT_NE(healthy.find(kFeedBeforeTear, firstCopyEnd + 1), std::string::npos) << "two copies expected";
    FaultLine line;
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(PrintThrough(line, 2, FaultLine::Fault::Unplug, firstCopyEnd + kFeedBeforeTear.size()), 0);
    ASSERT_TRUE(line.faultDone());
    EXPECT_LE(released - line.faultAt(), kWriteTimeout + kMargin);
    ExpectOneSendFailureMessage();
    // The first copy arrived whole and once; the second never completed.
    const std::string received = WithPreamble(line.Finish(), healthy);
    EXPECT_GE(received.size(), firstCopyEnd + kFeedBeforeTear.size());
    EXPECT_LT(received.size(), healthy.size());
    ExpectPrefix(received, healthy);
    EXPECT_EQ(CountOpenFds() + line.ClosedFds(), fdsBefore);
}

// Held by another invoice-printing object (a second till program, a second window): the open is
// refused at once, the job tells the operator, and the holder's printer receives nothing of it.
TEST_F(PrinterFault, BusyDeviceIsRefused) {
    FaultLine line;
    ASSERT_TRUE(line.ok());
    const std::string capture = dir.Write("held.prn", "");
    for (const std::string &device : {line.DeviceName(), "LPT:" + capture}) {
        SCOPED_TRACE(device);
        e2e::ClearOperatorMessages();
        Host holder;
        ASSERT_EQ(holder.Open(device), 1);
        ExpectOpenAndPrintRefused(device, {InvoicePrintIsOpen}, kWriteTimeout + kMargin);
        EXPECT_EQ(holder.Command(InvoicePrintIsOpen), 1);
    }
    line.Start(FaultLine::Fault::None, 0);
    EXPECT_EQ(line.Finish(), "");
    EXPECT_EQ(ReadFile(capture), "");
}

TEST_F(PrinterFault, MissingDeviceIsRefused) {
    for (const std::string &device : {"COM:" + dir.File("no-such-tty"), "LPT:" + dir.File("no-such-dir/lp0"),
                                      "LPT:" + dir.File("not-yet-created.prn")}) {
        SCOPED_TRACE(device);
        e2e::ClearOperatorMessages();
        ExpectOpenAndPrintRefused(device, {}, kWriteTimeout + kMargin);
    }
    // The probe only opens what exists: a refused open creates nothing.
    EXPECT_NE(access(dir.File("not-yet-created.prn").c_str(), F_OK), 0);
}

using testsupport::TcpTestPrinter;

// A network printer takes the start of the job and then stops reading (its small receive buffer
// fills and its window closes, so the chunk in flight is never acknowledged) or resets the
// connection. The job fails with its one message within the write time-out of the chunk after
// the last one the printer took, and no socket is left open on either side.
TEST_F(PrinterFault, NetworkPrinterStopsReadingOrResetsMidJob) {
    const std::string form = dir.Write("long.ini", LongJobTemplate());
    const std::string healthy = HealthyStream(form, kLongJobItems);
    for (TcpTestPrinter::Fault fault : {TcpTestPrinter::Fault::StopReading, TcpTestPrinter::Fault::Reset}) {
        const bool stops = fault == TcpTestPrinter::Fault::StopReading;
        SCOPED_TRACE(stops ? "stops reading" : "resets");
        e2e::ClearOperatorMessages();
        e2e::ClearProgressCalls();
        TcpTestPrinter::Options options;
        options.fault = fault;
        options.afterBytes = stops ? 0 : healthy.size() / 2;
        options.receiveBuffer = 1;  // the system's smallest
        TcpTestPrinter printer(options);
        ASSERT_TRUE(printer.ok());
        fdsBefore = CountOpenFds();
        int result;
        Clock::time_point jobEnded;
        {
            Host host;
            ASSERT_EQ(host.Command(InvoicePrintLoadTemplate, form), 1);
            ASSERT_EQ(host.Open(printer.DeviceName()), 1);
            result = host.Print(kLongJobItems);
            jobEnded = Clock::now();
        }
        EXPECT_EQ(result, 0);
        ASSERT_TRUE(printer.faultDone());
        const auto &progress = e2e::ProgressCalls();
        const Clock::time_point lastTaken =
            progress.empty() ? printer.faultAt() : std::max(printer.faultAt(), progress.back().at);
        EXPECT_LE(jobEnded - lastTaken, kWriteTimeout + kMargin);
        ExpectOneSendFailureMessage();
        // Nothing on a network line is cleared, so what arrived is the healthy job's beginning.
        const std::string received = printer.Finish();
        EXPECT_LT(received.size(), healthy.size());
        EXPECT_TRUE(received == healthy.substr(0, received.size()));
        if (!stops) {
            EXPECT_EQ(received.size(), options.afterBytes);
        }
        EXPECT_EQ(CountOpenFds(), fdsBefore);
    }
    e2e::ClearProgressCalls();
}

// After a network printer reset the connection in the middle of an invoice, a command sent on
// its own goes out on a new connection, with nothing of the invoice before it: the printer's
// set-up (a job of its own) whole, and each feed exactly its bytes, as the cashier's feed once
// the printer is back on.
TEST_F(PrinterFault, ACommandAfterAResetGoesOnANewConnection) {
    const struct {
        const char *name;
        int code;
        intptr_t number;
        std::string sent;  // exactly, or for the set-up how it begins
    } rows[] = {
        {"set-up", InvoicePrintInitializePrinter, 0, "\x1B@"},
        {"feed lines", InvoicePrintFeedLines, 3, "\x1B" "d\x03"},
        {"reverse feed lines", InvoicePrintReverseFeedLines, 2, "\x1B" "e\x02"},
        // The template's tear offset (0) and 48 dots back.
        {"back from the tear line", InvoicePrintReverseFeedTearOffset, 0, "\x1BK0"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TcpTestPrinter::Options options;
        options.fault = TcpTestPrinter::Fault::Reset;
        options.afterBytes = 20;
        TcpTestPrinter printer(options);
        ASSERT_TRUE(printer.ok());
        {
            Host host;
            ASSERT_EQ(host.Command(InvoicePrintLoadTemplate, TemplatePath(1)), 1);
            ASSERT_EQ(host.Open(printer.DeviceName()), 1);
            EXPECT_EQ(host.Print(), 0);
            ExpectOneSendFailureMessage();
            e2e::ClearOperatorMessages();
            EXPECT_EQ(host.NumberCommand(row.code, row.number), 1);
            EXPECT_TRUE(e2e::OperatorMessages().empty());
        }
        const std::string received = printer.Finish();
        EXPECT_EQ(printer.connections(), 2);
        ASSERT_GT(received.size(), options.afterBytes);
        const std::string after = received.substr(options.afterBytes);
        if (row.code == InvoicePrintInitializePrinter) {
            EXPECT_EQ(after.substr(0, row.sent.size()), row.sent);
        } else {
            EXPECT_EQ(after, row.sent);
        }
    }
}

// The probe connects and closes again, so it succeeds only while something listens (the open's
// connection is its own probe and stays for the job); a name is
// looked up; nobody listening refuses the connection at once, and a name under .invalid never resolves (the
// resolver says so at once, or the connect's 5 s bound gives up on it). Each failure is a failed
// open, and the job then tells the operator once.
TEST_F(PrinterFault, NetworkPrinterThatIsNotThere) {
    {
        TcpTestPrinter printer(TcpTestPrinter::Options{});
        ASSERT_TRUE(printer.ok());
        Host host;
        ASSERT_EQ(host.Open(printer.DeviceName()), 1);
        EXPECT_EQ(host.Command(InvoicePrintProbeDevice), 1);
        host.Release();
        EXPECT_EQ(printer.Finish(), "");
        EXPECT_EQ(printer.connections(), 2);  // the open, the probe
    }
    {
        // A name is looked up; whichever of its addresses takes the connection is used.
        TcpTestPrinter printer(TcpTestPrinter::Options{});
        ASSERT_TRUE(printer.ok());
        Host host;
        EXPECT_EQ(host.Open("LPT:tcp://localhost:" + std::to_string(printer.port())), 1);
        host.Release();
        printer.Finish();
        EXPECT_EQ(printer.connections(), 1);
    }
    int closedPort;
    {
        TcpTestPrinter gone(TcpTestPrinter::Options{});
        closedPort = gone.port();
    }
    for (const std::string &device :
         {"LPT:tcp://127.0.0.1:" + std::to_string(closedPort), std::string("LPT:tcp://printer.invalid")}) {
        SCOPED_TRACE(device);
        e2e::ClearOperatorMessages();
        ExpectOpenAndPrintRefused(device, {InvoicePrintProbeDevice}, 2 * (kWriteTimeout + kMargin));
    }
}

}  // namespace

namespace {

// A FIFO's reader on a thread of its own: it opens the FIFO, keeps what arrives, and once told
// to go, closes its end (writes then fail with EPIPE) after what it was owed has arrived.
class FifoReader {
public:
    explicit FifoReader(const std::string &path) : path_(path) {
        fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) reader_ = std::thread([this] { Read(); });
    }
    ~FifoReader() { Close(); }
    FifoReader(const FifoReader &) = delete;
    FifoReader &operator=(const FifoReader &) = delete;

    bool ok() const { return fd_ >= 0; }
    // Waits until at least `bytes` have arrived (or 30 s), then closes the reading end.
    std::string CloseAfter(size_t bytes) {
        const auto giveUp = Clock::now() + std::chrono::seconds(30);
        while (got_.load() < bytes && Clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Then a moment of quiet, so nothing of a job still on its way is cut off.
        size_t seen = SIZE_MAX;
        while (seen != got_.load()) {
            seen = got_.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return Close();
    }

private:
    std::string Close() {
        if (reader_.joinable()) {
            stop_ = true;
            reader_.join();
        }
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        return received_;
    }
    void Read() {
        char buffer[4096];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) continue;
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                received_.append(buffer, static_cast<size_t>(n));
                got_ += static_cast<size_t>(n);
            }
        }
    }

    std::string path_;
    int fd_ = -1;
    std::string received_;  // written by the reader thread only, read after it has stopped
    std::atomic<size_t> got_{0};
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// One device kind of the table: its name, the fault that fails the second job, the mend, and
// what the printer received over the three jobs.
struct SameDeviceRow {
    const char *kind;
    std::function<std::string()> device;     // made ready to open; returns the device name
    std::function<void()> fault;             // after the first job: makes the next one fail
    std::function<void()> mend;              // after the failed job: the printer is back
    std::function<std::string()> received;   // everything the printer got, once the jobs are over
};

// Print, fail, print again, on one printer object and one device, for each kind of device: the
// first job arrives whole, the second fails with the operator's one message, and the third, on
// the same object and device once the printer is back, arrives whole and is reported printed.
// A failure that left the device or the object unusable, or stale bytes of the failed job in
// front of the next one, shows here; the network printer is given a new connection for the
// third job, with nothing of the second on it.
TEST_F(PrinterFault, PrintFailPrintAgainOnTheSameObjectAndDevice) {
    const std::string healthy = HealthyStream(1);
    const std::string fromCut = healthy.substr(healthy.find(kCut));
    ASSERT_GT(healthy.size(), 40u);

    // A serial line whose printer holds it off half-way through the second job, then lets go.
    std::unique_ptr<FaultLine> line;
    // A capture file that may grow no further half-way through the second job (a full disk),
    // then may again.
    const std::string capture = dir.File("grows.prn");  // made by its row
    rlimit sizeLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &sizeLimit), 0);
    const rlimit unlimited = sizeLimit;
    // A FIFO whose reader goes away after the first job and comes back.
    const std::string fifo = dir.File("printer.fifo");
    std::unique_ptr<FifoReader> reader;
    std::string firstReader;
    // A network printer that resets the connection half-way through the second job and takes
    // the next connection.
    std::unique_ptr<TcpTestPrinter> network;

    const SameDeviceRow rows[] = {
        {"serial line held off",
         [&] {
             line.reset(new FaultLine);
             line->Start(FaultLine::Fault::HoldOff, healthy.size() + healthy.size() / 3);
             return line->DeviceName();
         },
         [] {},
         [&] {
             line->Resume();
             // The XON reaches the line's discipline a moment after the master's write returns;
             // a job started within that moment clears its input first and the XON with it.
             std::this_thread::sleep_for(std::chrono::milliseconds(200));
         },
         [&] { return WithPreamble(line->Finish(), healthy); }},
        {"file that cannot grow",
         [&] { return "LPT:" + dir.Write("grows.prn", ""); },
         [&] {
             rlimit full = unlimited;
             full.rlim_cur = healthy.size() + healthy.size() / 3;
             ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
         },
         [&] { ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0); }, [&] { return ReadFile(capture); }},
        {"FIFO whose reader went away",
         [&] {
             EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
             reader.reset(new FifoReader(fifo));
             EXPECT_TRUE(reader->ok());
             return "LPT:" + fifo;
         },
         [&] { firstReader = reader->CloseAfter(healthy.size()); },
         [&] {
             reader.reset(new FifoReader(fifo));
             EXPECT_TRUE(reader->ok());
         },
         [&] { return firstReader + reader->CloseAfter(healthy.size()); }},
        {"network printer that reset the connection",
         [&] {
             TcpTestPrinter::Options options;
             options.fault = TcpTestPrinter::Fault::Reset;
             options.afterBytes = healthy.size() + healthy.size() / 3;
             network.reset(new TcpTestPrinter(options));
             EXPECT_TRUE(network->ok());
             return network->DeviceName();
         },
         [] {}, [] {},
         [&] {
             const std::string got = network->Finish();
             EXPECT_EQ(network->connections(), 2) << "the first two jobs on the open's connection, the third on a new one";
             return got;
         }},
    };
    // Writes past the file-size limit fail with EFBIG instead of ending the process.
    struct sigaction ignore {}, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    for (const SameDeviceRow &row : rows) {
        SCOPED_TRACE(row.kind);
        e2e::ClearOperatorMessages();
        const std::string device = row.device();
        {
            Host host;
            ASSERT_EQ(host.Command(InvoicePrintLoadTemplate, TemplatePath(1)), 1);
            ASSERT_EQ(host.Open(device), 1);
            EXPECT_EQ(host.Print(), 1);
            EXPECT_TRUE(e2e::OperatorMessages().empty());
            row.fault();
            EXPECT_EQ(host.Print(), 0);
            ExpectOneSendFailureMessage();
            e2e::ClearOperatorMessages();
            row.mend();
            EXPECT_EQ(host.Print(), 1);
            EXPECT_TRUE(e2e::OperatorMessages().empty());
        }
        const std::string received = row.received();
        // The first job whole, then a part of the second (nothing on a line is taken back), then
        // the third whole, from its cut at least: a pseudo-terminal may lose a preamble that the
        // cut's clear finds still queued.
        ASSERT_GE(received.size(), healthy.size() + fromCut.size());
        EXPECT_EQ(received.substr(0, healthy.size()), healthy);
        EXPECT_EQ(received.substr(received.size() - fromCut.size()), fromCut);
        const std::string between = received.substr(healthy.size(), received.size() - healthy.size() - fromCut.size());
        const std::string thirdPreamble = healthy.substr(0, healthy.size() - fromCut.size());
        const bool endsWithPreamble = between.size() >= thirdPreamble.size() &&
                                      between.compare(between.size() - thirdPreamble.size(), thirdPreamble.size(),
                                                      thirdPreamble) == 0;
        const std::string failed = endsWithPreamble ? between.substr(0, between.size() - thirdPreamble.size()) : between;
        EXPECT_LT(failed.size(), healthy.size()) << "the failed job arrived whole";
        EXPECT_EQ(failed, healthy.substr(0, failed.size())) << "what arrived of the failed job " << Hex(failed);
    }
    sigaction(SIGXFSZ, &before, nullptr);
}

}  // namespace
