// How an operator message reaches the operator on Windows: through the handler the host
// registered, else the host's hook when the host exports one, else in a modal message box.
#ifndef INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSOPERATORMESSAGE_H
#define INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSOPERATORMESSAGE_H

namespace invoiceprint {

// Returns once the message has been acknowledged: the registered handler or the host's
// InvoicePrintOperatorMessage (looked up among the exports of the process's program) returned,
// or the operator closed the message box (OK button; stop icon for icon 1, none for 0). The GBK text is shown as code page
// 936 whatever the system's code page. When no box can be shown (the process has no interactive
// window station, as a service, or the box fails, as without a desktop), the text goes to standard
// error as a line of UTF-8 and to the debugger output (OutputDebugStringW), and the call returns
// at once.
void ShowOperatorMessage(const char *gbkText, int icon);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSOPERATORMESSAGE_H
