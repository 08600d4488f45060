// invoiceprint.dll as a till program on Windows drives it: loaded with LoadLibrary, its one
// export found with GetProcAddress, fed the golden documents, printing to an LPT file and to COM
// ports that Wine maps to pseudo-terminals (wine-session.sh, pty-line.py: COM5 a healthy
// printer, COM6 one that stops reading, COM7 one that is unplugged, COM9 no device at all, LPT1
// a printer port whose file is missing).
// Every line is used by one test, once per session.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/DllHost.h"

namespace {

using namespace golden;
using Clock = std::chrono::steady_clock;
using namespace dllhost;
using jobfixtures::ReadFile;
using jobfixtures::Utf8;

// The engine's serial write time-out for one 11-byte chunk (5000 ms + 10 ms a byte), and what a
// loaded machine may add to it.
constexpr auto kWriteTimeout = std::chrono::milliseconds(5000 + 10 * 11);
constexpr auto kMargin = std::chrono::milliseconds(3000);

// "line-COM5.bin", never "COM5.bin": Windows opens the port for a name whose stem is a device's.
std::string LineFile(const std::string &port, const char *suffix) {
    return std::string(IP_WINE_LINES_DIR) + "/line-" + port + suffix;
}

// What the printer's end of the line has received, once it has been quiet for a while.
std::string Received(const std::string &port) {
    std::string seen = ReadFile(LineFile(port, ".bin"));
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::string now = ReadFile(LineFile(port, ".bin"));
        if (now == seen) return now;
        seen = now;
    }
}

bool IsPrefix(const std::string &prefix, const std::string &of) { return of.compare(0, prefix.size(), prefix) == 0; }

class DllEndToEnd : public dllhost::DllHostTest {};

// Every golden capture of the shared library's end-to-end tests, byte for byte from the DLL.
TEST_F(DllEndToEnd, GoldenCapturesOnAnLptFile) {
    struct Case {
        const char *golden;
        int copies;
        int (*print)(Host &);
    };
    const Case cases[] = {
        {"invoice-three-copies.prn", 3, [](Host &h) { return h.PrintExampleInvoice(); }},
        {"invoice-single-copy.prn", 3, [](Host &h) { return h.PrintExampleInvoice(2); }},
        {"summary-kind0.prn", 3, [](Host &h) { return h.PrintExampleSummary(0); }},
        {"summary-kind1.prn", 3, [](Host &h) { return h.PrintExampleSummary(1); }},
    };
    for (const Case &c : cases) {
        Host host;
        InvoiceOptions o;
        o.copies = c.copies;
        ASSERT_EQ(host.Command(InvoicePrintLoadTemplate, dir.Write("form.ini", InvoiceTemplate(o))), 1);
        const std::string capture = dir.Write("capture.prn", "");
        ASSERT_EQ(host.Open("LPT:" + capture), 1) << c.golden;
        EXPECT_EQ(c.print(host), 1) << c.golden;
        host.Command(InvoicePrintCloseDevice);
        const std::string golden = Golden(c.golden);
        ASSERT_FALSE(golden.empty()) << c.golden;
        EXPECT_TRUE(ReadFile(capture) == golden) << c.golden << " differs from the shared library's capture";
    }
    EXPECT_TRUE(e2e::OperatorMessages().empty());

    // A template of no copies prints nothing, and says so.
    Host host;
    InvoiceOptions o;
    o.copies = 0;
    ASSERT_EQ(host.Command(InvoicePrintLoadTemplate, dir.Write("form.ini", InvoiceTemplate(o))), 1);
    const std::string capture = dir.Write("capture.prn", "");
    ASSERT_EQ(host.Open("LPT:" + capture), 1);
    EXPECT_EQ(host.PrintExampleInvoice(), 0);
    host.Command(InvoicePrintCloseDevice);
    EXPECT_EQ(ReadFile(capture), "");
    ASSERT_EQ(e2e::OperatorMessages().size(), 1u);
    EXPECT_EQ(e2e::OperatorMessages()[0].gbkText,
              "\xB4\xF2\xD3\xA1\xC4\xA3\xB0\xE5\xB5\xC4\xB7\xA2\xC6\xB1\xC1\xAA\xCA\xFD\xCE\xAA" "0!" /* 打印模板的发票联数为0! */);
}

TEST_F(DllEndToEnd, LptFileIsHeldUnsharedAndMustExist) {
    Host first, second;
    const std::string capture = dir.Write("held.prn", "");
    ASSERT_EQ(first.Open("LPT:" + capture), 1);
    EXPECT_EQ(second.Open("LPT:" + capture), 0);
    EXPECT_EQ(second.Command(InvoicePrintProbeDevice), 0);
    first.Command(InvoicePrintCloseDevice);
    EXPECT_EQ(second.Command(InvoicePrintProbeDevice), 1);

    const std::string missing = dir.File("missing.prn");
    EXPECT_EQ(second.Open("LPT:" + missing), 0);
    EXPECT_EQ(GetFileAttributesA(missing.c_str()), INVALID_FILE_ATTRIBUTES) << "the open created the file";
}

TEST_F(DllEndToEnd, ThreeCopyInvoiceOnASerialPortAt9600EightNoneOneRaw) {
    Host host;
    LoadGoldenTemplate(host);
    ASSERT_EQ(host.Open("COM5"), 1);
    EXPECT_EQ(host.PrintExampleInvoice(), 1);
    host.Command(InvoicePrintCloseDevice);
    const std::string wire = Received("COM5");
    EXPECT_TRUE(wire == Golden("invoice-three-copies.prn")) << "the line carried " << wire.size() << " bytes";
    EXPECT_TRUE(e2e::OperatorMessages().empty());

    // The slave's termios as SetCommState left it: ispeed ospeed iflag oflag cflag lflag.
    unsigned ispeed = 0, ospeed = 0, iflag = 0, oflag = 0, cflag = 0, lflag = 0;
    const std::string settings = ReadFile(LineFile("COM5", ".termios"));
    ASSERT_EQ(6, std::sscanf(settings.c_str(), "%u %u %u %u %u %u", &ispeed, &ospeed, &iflag, &oflag, &cflag, &lflag))
        << settings;
    const unsigned kB9600 = 015, kCsize = 060, kCs8 = 060, kCstopb = 0100, kParenb = 0400, kCrtscts = 020000000000;
    const unsigned kOpost = 01, kIcanon = 02, kEcho = 010, kIxon = 02000, kIcrnl = 0400;
    EXPECT_EQ(ospeed, kB9600);
    EXPECT_EQ(cflag & kCsize, kCs8);
    EXPECT_EQ(cflag & (kCstopb | kParenb | kCrtscts), 0u);
    EXPECT_EQ(oflag & kOpost, 0u) << "LF would become CR LF on the line";
    EXPECT_EQ(lflag & (kIcanon | kEcho), 0u);
    EXPECT_EQ(iflag & (kIxon | kIcrnl), 0u);
}

// The printer stops taking data mid-page: the write time-out gives a short count, the job ends
// with 0 and the operator hears once, within the time-out plus a margin.
TEST_F(DllEndToEnd, PrinterThatStopsReadingFailsTheJobWithinTheTimeout) {
    Host host;
    LoadGoldenTemplate(host);
    ASSERT_EQ(host.Open("COM6"), 1);
    const auto start = Clock::now();
    EXPECT_EQ(host.PrintExampleInvoice(), 0);
    const auto took = Clock::now() - start;
    // Some 200 bytes trickle out (11 bytes each 50 ms) before the line holds off.
    EXPECT_GE(took, std::chrono::milliseconds(5000));
    EXPECT_LE(took, std::chrono::milliseconds(200 / 11 * 50 + 1000) + kWriteTimeout + kMargin);
    ASSERT_EQ(e2e::OperatorMessages().size(), 1u);
    EXPECT_EQ(Utf8(e2e::OperatorMessages()[0].gbkText), kSendFailedUtf8);
    EXPECT_EQ(e2e::OperatorMessages()[0].icon, 1);
    const std::string wire = Received("COM6");
    EXPECT_GE(wire.size(), 200u);
    EXPECT_TRUE(IsPrefix(wire, Golden("invoice-three-copies.prn"))) << "a byte was sent twice or lost";
    // Closing a port with unsent bytes must not wait for them.
    const auto closing = Clock::now();
    host.Command(InvoicePrintCloseDevice);
    EXPECT_LE(Clock::now() - closing, std::chrono::milliseconds(2000));
}

// The cable is pulled mid-page: the next write fails, the job ends with 0 at once.
TEST_F(DllEndToEnd, LineThatVanishesFailsTheJob) {
    Host host;
    LoadGoldenTemplate(host);
    ASSERT_EQ(host.Open("COM7"), 1);
    const auto start = Clock::now();
    EXPECT_EQ(host.PrintExampleInvoice(), 0);
    EXPECT_LE(Clock::now() - start, kWriteTimeout + kMargin);
    ASSERT_EQ(e2e::OperatorMessages().size(), 1u);
    EXPECT_EQ(Utf8(e2e::OperatorMessages()[0].gbkText), kSendFailedUtf8);
    const std::string wire = ReadFile(LineFile("COM7", ".bin"));
    EXPECT_GE(wire.size(), 300u);
    EXPECT_TRUE(IsPrefix(wire, Golden("invoice-three-copies.prn")));
}

TEST_F(DllEndToEnd, ComPortWithoutADeviceDoesNotOpen) {
    Host host;
    for (const char *name : {"COM9", "COM9:", "COM:\\\\.\\COM9"}) {
        EXPECT_EQ(host.Open(name), 0) << name;
        EXPECT_EQ(host.Command(InvoicePrintIsOpen), 0) << name;
        EXPECT_EQ(host.Command(InvoicePrintProbeDevice), 0) << name;
    }
    // The failure reaches no operator: only the jobs and the initialisation tell them.
    EXPECT_TRUE(e2e::OperatorMessages().empty());
}

// LPT1 leads to a file that is not there: the port opens, but no write reaches anything, so the
// job fails and tells the operator once instead of reporting a printed invoice.
TEST_F(DllEndToEnd, ParallelPortWhoseWritesFailFailsTheJob) {
    Host host;
    LoadGoldenTemplate(host);
    ASSERT_EQ(host.Open("LPT1"), 1);
    EXPECT_EQ(host.PrintExampleInvoice(), 0);
    ASSERT_EQ(e2e::OperatorMessages().size(), 1u);
    EXPECT_EQ(Utf8(e2e::OperatorMessages()[0].gbkText), kSendFailedUtf8);
    EXPECT_EQ(e2e::OperatorMessages()[0].icon, 1);
}

TEST_F(DllEndToEnd, HostHookGetsTheInitialisationMessage) {
    Host host;
    EXPECT_EQ(host.Command(InvoicePrintInitializePrinter), 0);
    ASSERT_EQ(e2e::OperatorMessages().size(), 1u);
    EXPECT_EQ(Utf8(e2e::OperatorMessages()[0].gbkText), "初始化票据打印机失败，请检查票据打印机的状态");
    EXPECT_EQ(e2e::OperatorMessages()[0].icon, 0);
}

}  // namespace
