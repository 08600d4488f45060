// A Windows host without the operator-message hook or a handler, so the DLL shows its message
// box: the printer is initialised with no device open, which tells the operator. Without a
// desktop the box cannot be shown and the text must go to standard error (as UTF-8) and to the
// debugger output instead; either way the call must return. The host listens to the debugger
// output itself, as a debug monitor does (the DBWIN_BUFFER shared section), and prints what came,
// then "the job returned N".
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "invoiceprint/InvoicePrint.h"

namespace {

// The text of OutputDebugString calls of this process while it runs. The section holds the
// sender's process id and the text in the system's ANSI code page.
class DebugOutputMonitor {
public:
    DebugOutputMonitor() {
        bufferReady_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
        dataReady_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
        mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"DBWIN_BUFFER");
        view_ = mapping_ != nullptr ? static_cast<const char *>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 4096)) : nullptr;
        if (bufferReady_ != nullptr && dataReady_ != nullptr && view_ != nullptr) thread_ = std::thread([this] { Run(); });
    }
    ~DebugOutputMonitor() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (view_ != nullptr) UnmapViewOfFile(view_);
        for (HANDLE h : {mapping_, dataReady_, bufferReady_})
            if (h != nullptr) CloseHandle(h);
    }
    bool Listening() const { return thread_.joinable(); }
    std::string Text() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return text_;
    }

private:
    void Run() {
        while (!stop_) {
            SetEvent(bufferReady_);
            if (WaitForSingleObject(dataReady_, 100) != WAIT_OBJECT_0) continue;
            if (*reinterpret_cast<const DWORD *>(view_) == GetCurrentProcessId())
                text_.append(view_ + sizeof(DWORD), strnlen(view_ + sizeof(DWORD), 4096 - sizeof(DWORD)));
        }
    }

    HANDLE bufferReady_ = nullptr, dataReady_ = nullptr, mapping_ = nullptr;
    const char *view_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::string text_;
};

}  // namespace

int main() {
    char path[MAX_PATH];
    std::string dir(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
    dir = dir.substr(0, dir.find_last_of("\\/"));
    HMODULE library = LoadLibraryA((dir + "\\invoiceprint.dll").c_str());
    if (library == nullptr) return 1;
    auto create = reinterpret_cast<CreateInvoicePrintFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "CreateInvoicePrint")));
    IInvoicePrint *printer = create != nullptr ? create() : nullptr;
    if (printer == nullptr) return 1;
    DebugOutputMonitor monitor;
    std::fflush(stdout);
    const int result = printer->ExecuteCommand(InvoicePrintInitializePrinter, 0, 0);
    printer->Release();
    FreeLibrary(library);
    if (!monitor.Listening()) return 1;
    // "初始化票据打印机失败，请检查票据打印机的状态" in GBK, the code page the test runs under.
    const std::string expected =
        "\xB3\xF5\xCA\xBC\xBB\xAF\xC6\xB1\xBE\xDD\xB4\xF2\xD3\xA1\xBB\xFA\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xEB\xBC\xEC"
        "\xB2\xE9\xC6\xB1\xBE\xDD\xB4\xF2\xD3\xA1\xBB\xFA\xB5\xC4\xD7\xB4\xCC\xAC\n";
    const std::string seen = monitor.Text();
    std::printf("debugger output (code page %u): %s\n", GetACP(), seen == expected ? "the message" : "something else");
    std::printf("the job returned %d\n", result);
    return 0;
}
