#include "platform/windows/WindowsOperatorMessage.h"

#include <windows.h>

#include <cstring>

#include "invoiceprint/InvoicePrint.h"
#include "platform/HostHandlers.h"
#include "platform/windows/WindowsTextConverter.h"

namespace invoiceprint {
namespace {

// "票据打印" (bill printing), the box's caption.
constexpr wchar_t kCaption[] = L"\x7968\x636E\x6253\x5370";

// The process can show a window only on an interactive window station (WinSta0); a service's
// or a non-interactive session's boxes are never seen by anyone.
bool InteractiveWindowStation() {
    HWINSTA station = ::GetProcessWindowStation();
    if (station == nullptr) return false;
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    if (!::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) return false;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

// Where no box can be shown: the text, one line of UTF-8, on standard error when the process has
// one, and to the debugger output, which a service's log or a debugger reads.
void WriteWhereNoBoxShows(const std::wstring &text) {
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (err != nullptr && err != INVALID_HANDLE_VALUE) {
        const std::string line = WideToUtf8(text) + "\n";
        DWORD written = 0;
        ::WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
    ::OutputDebugStringW((text + L"\n").c_str());
}

}  // namespace

void ShowOperatorMessage(const char *gbkText, int icon) {
    const char *text = gbkText != nullptr ? gbkText : "";
    // A handler the host registered through the C interface comes first.
    if (CallOperatorMessageHandler(text, icon)) return;
    // A GUI host shows its own modal dialog; the library cannot know how. The hook is looked up
    // in the program, not in this DLL, as dlsym(RTLD_DEFAULT) finds it in the executable on Linux.
    FARPROC symbol = ::GetProcAddress(::GetModuleHandleA(nullptr), INVOICEPRINT_OPERATOR_MESSAGE_SYMBOL);
    // The host's code runs from here on (the box's message loop dispatches to the host's windows
    // too), and a call back into a print from there is refused.
    const HostHandlerScope inside;
    if (symbol != nullptr) {
        reinterpret_cast<InvoicePrintOperatorMessageFn>(reinterpret_cast<void (*)()>(symbol))(text, icon);
        return;
    }
    // The wide function, so the Chinese text shows whatever the system's ANSI code page is.
    const std::wstring wide = GbkToWide(text);
    const UINT style = MB_OK | MB_TASKMODAL | MB_SETFOREGROUND | (icon == 1 ? MB_ICONSTOP : 0);
    // MB_OK answers IDOK however the box was closed; 0 is a box that could not be made, and
    // Wine without a display answers -1 at once.
    if (!InteractiveWindowStation() || ::MessageBoxW(nullptr, wide.c_str(), kCaption, style) != IDOK)
        WriteWhereNoBoxShows(wide);
}

}  // namespace invoiceprint
