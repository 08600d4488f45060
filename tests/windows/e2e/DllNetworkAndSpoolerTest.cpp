// invoiceprint.dll's network printers and the Windows print spooler, as a till program reaches
// them: "LPT:tcp://127.0.0.1:PORT" against a Winsock listener of the test on loopback, and
// "LPT:spool:NAME" against a printer the test adds to Wine's spooler. Without CUPS, Wine's
// spooler hands a RAW job to the file its printer's port names, which is where the test reads it.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "e2e/DllHost.h"
#include "support/LoopbackServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace dllhost;
using jobfixtures::ReadFile;
using jobfixtures::Utf8;

// A printer on loopback: takes one connection, reads until the peer closes (or, with resetAfter,
// resets the connection once that many bytes came), and keeps what it read.
class LoopbackPrinter {
public:
    explicit LoopbackPrinter(size_t resetAfter = 0) : resetAfter_(resetAfter) {}
    std::string Device() const { return server_.Device(); }
    // What the printer read, once the connection has ended (bounded: 20 s).
    std::string Received() {
        for (int i = 0; i < 2000 && !done_; ++i) Sleep(10);
        return received_;
    }

private:
    // The library's probe connects and closes first; the job's own connection follows.
    void Serve(SOCKET client) {
        std::string got;
        char buffer[4096];
        int n;
        while ((n = recv(client, buffer, sizeof buffer, 0)) > 0) {
            got.append(buffer, static_cast<size_t>(n));
            if (resetAfter_ != 0 && got.size() >= resetAfter_) {
                const linger abort{1, 0};
                setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&abort), sizeof abort);
                break;
            }
        }
        if (!got.empty()) {
            received_ = got;
            done_ = true;
        }
    }

    size_t resetAfter_;
    std::string received_;
    std::atomic<bool> done_{false};
    testsupport::LoopbackServer server_{[this](SOCKET client) { Serve(client); }};
};

class DllNetworkAndSpooler : public dllhost::DllHostTest {};

TEST_F(DllNetworkAndSpooler, NetworkPrinterOnLoopbackGetsTheGoldenInvoice) {
    LoopbackPrinter printer;
    Host p;
    LoadGoldenTemplate(p);
    ASSERT_EQ(p.Open(printer.Device()), 1) << printer.Device();
    EXPECT_EQ(p.PrintExampleInvoice(), 1);
    p.Command(InvoicePrintCloseDevice);
    EXPECT_TRUE(printer.Received() == Golden("invoice-three-copies.prn")) << printer.Received().size() << " bytes";
    EXPECT_TRUE(e2e::OperatorMessages().empty());
}

// A printer that resets the connection mid-page fails the job with one message, and the same
// printer object prints the next job to a printer that is there.
TEST_F(DllNetworkAndSpooler, ResetMidPageFailsTheJobThenTheNextPrints) {
    Host p;
    LoadGoldenTemplate(p);
    {
        LoopbackPrinter resetting(300);
        ASSERT_EQ(p.Open(resetting.Device()), 1);
        const auto start = Clock::now();
        EXPECT_EQ(p.PrintExampleInvoice(), 0);
        EXPECT_LE(Clock::now() - start, std::chrono::seconds(12)) << "the write bound is 5 s plus 10 ms a byte";
        ASSERT_EQ(e2e::OperatorMessages().size(), 1u);
        EXPECT_EQ(Utf8(e2e::OperatorMessages()[0].gbkText), kSendFailedUtf8);
        p.Command(InvoicePrintCloseDevice);
    }
    e2e::ClearOperatorMessages();
    LoopbackPrinter good;
    ASSERT_EQ(p.Open(good.Device()), 1);
    EXPECT_EQ(p.PrintExampleInvoice(), 1);
    p.Command(InvoicePrintCloseDevice);
    EXPECT_TRUE(good.Received() == Golden("invoice-three-copies.prn"));
    EXPECT_TRUE(e2e::OperatorMessages().empty());
}

// Refusals each on their own: a closed port (refused at once), a name that does not resolve, and
// addresses the device name cannot hold.
TEST_F(DllNetworkAndSpooler, NetworkDevicesThatDoNotOpen) {
    std::string closedPort;
    {
        LoopbackPrinter gone;
        closedPort = gone.Device();
    }
    Host p;
    for (const std::string &name : {closedPort, std::string("LPT:tcp://printer.invalid:9100"),
                                    std::string("LPT:tcp://"), std::string("LPT:tcp://127.0.0.1:0"),
                                    std::string("LPT:tcp://127.0.0.1:65536"), std::string("LPT:tcp://[127.0.0.1]")}) {
        const auto start = Clock::now();
        EXPECT_EQ(p.Open(name), 0) << name;
        EXPECT_EQ(p.Command(InvoicePrintIsOpen), 0) << name;
        EXPECT_LE(Clock::now() - start, std::chrono::milliseconds(5000 + 3000)) << name << ": the connect bound";
    }
    EXPECT_TRUE(e2e::OperatorMessages().empty());
}

// Wine's unix file name of a Windows path, where the spooler's port writes; empty off Wine.
std::string UnixName(const std::string &windowsPath) {
    using UnixNameFn = char *(__cdecl *)(LPCWSTR);
    auto fn = reinterpret_cast<UnixNameFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (fn == nullptr) return std::string();
    std::wstring wide(windowsPath.begin(), windowsPath.end());
    char *name = fn(wide.c_str());
    if (name == nullptr) return std::string();
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// A printer of Wine's spooler whose port is a file of the test, removed again at the end.
class SpoolPrinter {
public:
    SpoolPrinter(const std::wstring &name, const std::string &port) : name_(name) {
        DRIVER_INFO_3W driver{};
        driver.cVersion = 3;
        driver.pName = const_cast<wchar_t *>(L"invoiceprint test raw driver");
        driver.pDriverPath = const_cast<wchar_t *>(L"wineps.drv");
        driver.pConfigFile = const_cast<wchar_t *>(L"wineps.drv");
        driver.pDataFile = const_cast<wchar_t *>(L"wineps.drv");
        driver.pDefaultDataType = const_cast<wchar_t *>(L"RAW");
        AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE *>(&driver), APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY);
        std::wstring widePort(port.begin(), port.end());
        PRINTER_INFO_2W info{};
        info.pPrinterName = const_cast<wchar_t *>(name_.c_str());
        info.pPortName = &widePort[0];
        info.pDriverName = driver.pName;
        info.pDatatype = const_cast<wchar_t *>(L"RAW");
        info.pPrintProcessor = const_cast<wchar_t *>(L"WinPrint");
        handle_ = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE *>(&info));
    }
    ~SpoolPrinter() {
        if (handle_ != nullptr) {
            DeletePrinter(handle_);
            ClosePrinter(handle_);
        }
    }
    bool Added() const { return handle_ != nullptr; }

private:
    std::wstring name_;
    HANDLE handle_ = nullptr;
};

// "票据打印机 N": a Chinese printer name, given to the DLL in GBK.
std::wstring PrinterName(int n) { return L"\x7968\x636E\x6253\x5370\x673A " + std::to_wstring(n); }
std::string PrinterNameGbk(int n) { return jobfixtures::Gbk("票据打印机 " + std::to_string(n)); }

TEST_F(DllNetworkAndSpooler, SpoolerPrintsEachJobRawAndReportsAFailedOne) {
    const std::string port = UnixName(dir.File("spooled.prn"));
    if (port.empty()) GTEST_SKIP() << "not under Wine: the spooler test adds its printer to Wine's spooler";
    std::printf("spooler: Wine's own spooler without CUPS, the printer's port the file %s\n", port.c_str());
    SpoolPrinter spooler(PrinterName(1), port);
    ASSERT_TRUE(spooler.Added()) << "AddPrinterW failed with " << GetLastError();

    Host p;
    LoadGoldenTemplate(p);
    const std::string device = "LPT:spool:" + PrinterNameGbk(1);
    ASSERT_EQ(p.Open(device), 1);
    EXPECT_EQ(p.PrintExampleInvoice(), 1);
    EXPECT_TRUE(ReadFile(dir.File("spooled.prn")) == Golden("invoice-three-copies.prn"))
        << ReadFile(dir.File("spooled.prn")).size() << " bytes";
    // The second job is a document of its own: the port's file holds it alone.
    EXPECT_EQ(p.PrintExampleInvoice(), 1);
    EXPECT_TRUE(ReadFile(dir.File("spooled.prn")) == Golden("invoice-three-copies.prn"));
    EXPECT_TRUE(e2e::OperatorMessages().empty());
    p.Command(InvoicePrintCloseDevice);

    // A port the spooler cannot write to: the job fails with the operator's message.
    SpoolPrinter broken(PrinterName(2), UnixName(dir.File("missing-folder\\spooled.prn")));
    ASSERT_TRUE(broken.Added());
    ASSERT_EQ(p.Open("LPT:spool:" + PrinterNameGbk(2)), 1);
    EXPECT_EQ(p.PrintExampleInvoice(), 0);
    ASSERT_EQ(e2e::OperatorMessages().size(), 1u);
    EXPECT_EQ(Utf8(e2e::OperatorMessages()[0].gbkText), kSendFailedUtf8);
    p.Command(InvoicePrintCloseDevice);

    // No such printer, and an empty name, do not open.
    EXPECT_EQ(p.Open("LPT:spool:" + PrinterNameGbk(3)), 0);
    EXPECT_EQ(p.Open("LPT:spool:"), 0);
}

}  // namespace
