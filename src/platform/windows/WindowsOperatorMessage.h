// How an operator message reaches the operator on Windows: through the handler the host
// registered, else the host's hook when the host exports one, else in a modal message box; and
// how the progress of a page send reaches the host (the registered handler, else the hook).
#ifndef INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSOPERATORMESSAGE_H
#define INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSOPERATORMESSAGE_H

#include <string>

namespace invoiceprint {

// Returns once the message has been acknowledged: the registered handler or the host's
// InvoicePrintOperatorMessage (looked up among the exports of the process's program) returned,
// or the operator closed the message box (OK button; stop icon for icon 1, none for 0). The GBK text is shown as code page
// 936 whatever the system's code page. When no box can be shown (no desktop), the text goes to
// standard error in UTF-8 and the call returns at once.
void ShowOperatorMessage(const char *gbkText, int icon);

// GBK (code page 936) bytes as UTF-16; a byte sequence that is no GBK character becomes the
// system's replacement character.
std::wstring GbkToWide(const char *gbkText);

// Calls the registered progress handler, else the host's InvoicePrintProgress, with the two
// counts; does nothing when the host has neither.
void CallProgressHook(int bytesSent, int bytesTotal);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSOPERATORMESSAGE_H
