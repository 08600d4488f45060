#include "platform/posix/PosixProgressHook.h"

#include <dlfcn.h>

#include "invoiceprint/InvoicePrint.h"
#include "platform/HostHandlers.h"

namespace invoiceprint {

void CallProgressHook(int bytesSent, int bytesTotal) {
    // A handler the host registered through the C interface comes first.
    if (CallProgressHandler(bytesSent, bytesTotal)) return;
    // Looked up at every call, as the operator-message hook is: a host may load the library
    // before the module that defines the hook, and one lookup per 50 ms chunk costs nothing.
    void *symbol = ::dlsym(RTLD_DEFAULT, INVOICEPRINT_PROGRESS_SYMBOL);
    if (symbol == nullptr) return;
    const HostHandlerScope inside;
    reinterpret_cast<InvoicePrintProgressFn>(symbol)(bytesSent, bytesTotal);
}

}  // namespace invoiceprint
