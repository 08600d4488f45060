// How the progress of a page send reaches the host on Windows: through the handler the host
// registered, else the function InvoicePrintProgress when the host's program exports it, else not
// at all.
#ifndef INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSPROGRESSHOOK_H
#define INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSPROGRESSHOOK_H

namespace invoiceprint {

// Calls the registered progress handler, else the host's InvoicePrintProgress, with the two
// counts; does nothing when the host has neither.
void CallProgressHook(int bytesSent, int bytesTotal);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSPROGRESSHOOK_H
