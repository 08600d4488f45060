// The Win32 byte stream behind Env::OpenStream: a file or device held against other writers while
// open (readers may look), its
// bytes collected by Write and handed to the system by Flush, like a "w+b" stdio stream.
#ifndef INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSBYTESTREAM_H
#define INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSBYTESTREAM_H

#include <memory>
#include <string>

#include "platform/Env.h"
#include "platform/windows/WindowsHandle.h"

namespace invoiceprint {

class WindowsByteStream : public ByteStream {
public:
    // Opens path for writing, creating it or emptying a file that exists: success and *stream,
    // or why it cannot be opened (Busy when someone else holds it).
    static PlatformStatus Open(const std::string &path, std::unique_ptr<ByteStream> *stream);

    // Takes the bytes, all of them; nothing reaches the device before Flush.
    PlatformStatus Write(const void *data, size_t count, size_t *written) override;
    // Writes what Write collected: success when the system took all of it. On failure the bytes
    // are dropped, as a failed stdio flush leaves nothing to retry.
    PlatformStatus Flush() override;
    // A file on a disk takes its bytes at once; a port or a pipe is paced.
    bool NeedsPacing() const override { return paced_; }

private:
    WindowsByteStream(WindowsHandle handle, bool paced) : handle_(std::move(handle)), paced_(paced) {}

    WindowsHandle handle_;
    bool paced_;
    std::string pending_;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSBYTESTREAM_H
