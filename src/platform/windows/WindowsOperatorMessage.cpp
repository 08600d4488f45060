#include "platform/windows/WindowsOperatorMessage.h"

#include <windows.h>

#include <cstring>

#include "invoiceprint/InvoicePrint.h"
#include "platform/HostHandlers.h"

namespace invoiceprint {
namespace {

constexpr UINT kGbkCodePage = 936;
// "票据打印" (bill printing), the box's caption.
constexpr wchar_t kCaption[] = L"\x7968\x636E\x6253\x5370";

void WriteToStandardError(const std::wstring &text) {
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return;
    std::string utf8(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &utf8[0], size, nullptr, nullptr);
    utf8.back() = '\n';  // the NUL the conversion wrote
    DWORD written = 0;
    ::WriteFile(err, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

}  // namespace

std::wstring GbkToWide(const char *gbkText) {
    if (gbkText == nullptr || *gbkText == '\0') return std::wstring();
    const int length = static_cast<int>(std::strlen(gbkText));
    const int size = ::MultiByteToWideChar(kGbkCodePage, 0, gbkText, length, nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(kGbkCodePage, 0, gbkText, length, &wide[0], size);
    return wide;
}

void ShowOperatorMessage(const char *gbkText, int icon) {
    const char *text = gbkText != nullptr ? gbkText : "";
    // A handler the host registered through the C interface comes first.
    if (CallOperatorMessageHandler(text, icon)) return;
    // A GUI host shows its own modal dialog; the library cannot know how. The hook is looked up
    // in the program, not in this DLL, as dlsym(RTLD_DEFAULT) finds it in the executable on Linux.
    FARPROC symbol = ::GetProcAddress(::GetModuleHandleA(nullptr), INVOICEPRINT_OPERATOR_MESSAGE_SYMBOL);
    if (symbol != nullptr) {
        reinterpret_cast<InvoicePrintOperatorMessageFn>(reinterpret_cast<void (*)()>(symbol))(text, icon);
        return;
    }
    // The wide function, so the Chinese text shows whatever the system's ANSI code page is.
    const std::wstring wide = GbkToWide(text);
    const UINT style = MB_OK | MB_TASKMODAL | MB_SETFOREGROUND | (icon == 1 ? MB_ICONSTOP : 0);
    if (::MessageBoxW(nullptr, wide.c_str(), kCaption, style) == 0) WriteToStandardError(wide);
}

void CallProgressHook(int bytesSent, int bytesTotal) {
    if (CallProgressHandler(bytesSent, bytesTotal)) return;
    // Looked up at every call in the program, as the operator-message hook is.
    FARPROC symbol = ::GetProcAddress(::GetModuleHandleA(nullptr), INVOICEPRINT_PROGRESS_SYMBOL);
    if (symbol != nullptr)
        reinterpret_cast<InvoicePrintProgressFn>(reinterpret_cast<void (*)()>(symbol))(bytesSent, bytesTotal);
}

}  // namespace invoiceprint
