// The Windows print spooler as the byte stream behind "spool:PRINTER NAME" paths (from
// "LPT:spool:PRINTER NAME"), the way a till reaches a shared or USB bill printer that Windows
// holds: each job of the engine goes raw (the RAW datatype, no driver in between) as one spooler
// document through OpenPrinterW / StartDocPrinterW / WritePrinter / EndDocPrinter.
//
// A document is started by the first write after the last job ended and ended by EndJob, which
// then waits, within 5000 ms plus 10 ms a byte, until the spooler reports the job printed (or
// has finished with it and let it go from the queue) or failed (an error, offline, out of paper,
// deleted, blocked, waiting for the user). A job the spooler neither prints nor fails within the
// bound is deleted, so that a late page cannot come out in front of the next invoice, and the job
// has failed. The printer's name is GBK, opened as UTF-16 whatever the system's code page.
#ifndef INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSPRINTQUEUE_H
#define INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSPRINTQUEUE_H

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Env.h"

namespace invoiceprint {

// True when path names a spooler printer ("spool:" and at least one byte of a name).
bool IsSpoolDevicePath(const std::string &path);

constexpr uint64_t kSpoolTimeoutMs = 5000;
constexpr uint64_t kSpoolTimeoutPerByteMs = 10;

class WindowsSpoolStream : public ByteStream {
public:
    // Opens the printer: success and *stream, or why it is not there or cannot be opened.
    static PlatformStatus Open(const std::string &path, std::unique_ptr<ByteStream> *stream);
    // Opens the printer and closes it again: success when the spooler knows it and lets us print.
    static PlatformStatus Probe(const std::string &path);
    // A document still open is ended (without waiting) and the printer closed.
    ~WindowsSpoolStream() override;

    // WritePrinter, starting a document first when none is open; *written the bytes taken.
    PlatformStatus Write(const void *data, size_t count, size_t *written) override;
    // The spooler holds what WritePrinter took: success while the document stands.
    PlatformStatus Flush() override;
    // Ends the document and waits for the spooler's verdict, as the header says (TimedOut when
    // the bound passed); success with no document open.
    PlatformStatus EndJob() override;

private:
    explicit WindowsSpoolStream(HANDLE printer) : printer_(printer) {}
    PlatformStatus StartDocument();

    HANDLE printer_;
    DWORD job_ = 0;             // the open document's job id, 0 when none is open
    bool failed_ = false;       // a write of the open document failed
    uint64_t jobBytes_ = 0;     // bytes of the open document
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSPRINTQUEUE_H
