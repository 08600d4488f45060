#include "platform/windows/WindowsByteStream.h"

#include "platform/windows/WindowsDevice.h"
#include "platform/windows/WindowsError.h"

namespace invoiceprint {

PlatformStatus WindowsByteStream::Open(const std::string &path, std::unique_ptr<ByteStream> *stream) {
    // Shared for reading only: a viewer may follow a capture file, but no second writer or
    // probe (which asks for no sharing at all) opens it while it is held. Emptied only once it
    // is ours, so a second opener cannot empty a capture that another holder is still writing.
    // A device such as LPT1 has no end to set.
    WindowsHandle handle = CreateFileGbk(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL);
    if (!handle.Valid()) return StatusFromLastError();
    const bool file = ::GetFileType(handle.Get()) == FILE_TYPE_DISK;
    if (file && !::SetEndOfFile(handle.Get())) return StatusFromLastError();
    // A file on a disk takes a job at once; a port (COM, LPT, a USB printer), a pipe or anything
    // the system cannot type is paced as a printer.
    stream->reset(new WindowsByteStream(std::move(handle), !file));
    return PlatformStatus::Ok();
}

PlatformStatus WindowsByteStream::Write(const void *data, size_t count, size_t *written) {
    *written = 0;
    if (count == 0) return PlatformStatus::Ok();
    if (data == nullptr) return PlatformStatus::Failed(PlatformError::InvalidArgument);
    pending_.append(static_cast<const char *>(data), count);
    *written = count;
    return PlatformStatus::Ok();
}

PlatformStatus WindowsByteStream::Flush() {
    size_t done = 0;
    while (done < pending_.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(pending_.size() - done);
        const BOOL wrote = ::WriteFile(handle_.Get(), pending_.data() + done, want, &n, nullptr);
        if (!wrote || n == 0) {
            // A write that took nothing without an error is the device refusing more.
            const PlatformStatus status = wrote ? StatusFromWin32(ERROR_WRITE_FAULT) : StatusFromLastError();
            pending_.clear();
            return status;
        }
        done += n;
    }
    pending_.clear();
    return PlatformStatus::Ok();
}

}  // namespace invoiceprint
