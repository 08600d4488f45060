// How the progress of a page send reaches the host on POSIX: through the function
// InvoicePrintProgress when the host defines and exports it, else not at all.
#ifndef INVOICEPRINT_PLATFORM_POSIX_POSIXPROGRESSHOOK_H
#define INVOICEPRINT_PLATFORM_POSIX_POSIXPROGRESSHOOK_H

namespace invoiceprint {

// Calls the host's hook with the two counts; does nothing when the host has none.
void CallProgressHook(int bytesSent, int bytesTotal);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_POSIX_POSIXPROGRESSHOOK_H
