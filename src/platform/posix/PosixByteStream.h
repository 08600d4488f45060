// The POSIX byte stream behind Env::OpenStream: a stdio stream over a descriptor held with flock.
#ifndef INVOICEPRINT_PLATFORM_POSIX_POSIXBYTESTREAM_H
#define INVOICEPRINT_PLATFORM_POSIX_POSIXBYTESTREAM_H

#include <cstdio>
#include <memory>
#include <string>

#include "platform/Env.h"

namespace invoiceprint {

class PosixByteStream : public ByteStream {
public:
    // Opens path for writing ("w+b": created if missing, a regular file truncated), exclusively:
    // success and *stream, or why not (Busy when another holder has the device; a held file is
    // not truncated). A FIFO is opened for writing only, so one that nobody reads fails the open
    // (DeviceGone).
    static PlatformStatus Open(const std::string &path, std::unique_ptr<ByteStream> *stream);
    ~PosixByteStream() override;

    PlatformStatus Write(const void *data, size_t count, size_t *written) override;
    PlatformStatus Flush() override;
    // A character device (a printer on a USB printer-class port) is read for the printer's
    // answers; a file or a FIFO has no way back and says Unsupported.
    PlatformStatus Read(void *data, size_t count, uint32_t timeoutMs, size_t *got) override;
    // A regular file takes its bytes at once; a character device or a FIFO is paced.
    bool NeedsPacing() const override { return paced_; }

private:
    PosixByteStream(FILE *file, bool readable, bool paced) : file_(file), readable_(readable), paced_(paced) {}
    FILE *file_;
    bool readable_;
    bool paced_;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_POSIX_POSIXBYTESTREAM_H
