#include "platform/windows/WindowsProgressHook.h"

#include <windows.h>

#include "invoiceprint/InvoicePrint.h"
#include "platform/HostHandlers.h"

namespace invoiceprint {

void CallProgressHook(int bytesSent, int bytesTotal) {
    if (CallProgressHandler(bytesSent, bytesTotal)) return;
    // Looked up at every call in the program, as the operator-message hook is.
    FARPROC symbol = ::GetProcAddress(::GetModuleHandleA(nullptr), INVOICEPRINT_PROGRESS_SYMBOL);
    if (symbol == nullptr) return;
    const HostHandlerScope inside;
    reinterpret_cast<InvoicePrintProgressFn>(reinterpret_cast<void (*)()>(symbol))(bytesSent, bytesTotal);
}

}  // namespace invoiceprint
