#include "platform/windows/WindowsByteStream.h"

#include "platform/windows/WindowsDevice.h"

namespace invoiceprint {

std::unique_ptr<ByteStream> WindowsByteStream::Open(const std::string &path) {
    // Shared for reading only: a viewer may follow a capture file, but no second writer or
    // probe (which asks for no sharing at all) opens it while it is held. Emptied only once it
    // is ours, so a second opener cannot empty a capture that another holder is still writing.
    // A device such as LPT1 has no end to set.
    WindowsHandle handle = CreateFileGbk(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL);
    if (!handle.Valid()) return nullptr;
    const bool file = ::GetFileType(handle.Get()) == FILE_TYPE_DISK;
    if (file && !::SetEndOfFile(handle.Get())) return nullptr;
    // A file on a disk takes a job at once; a port (COM, LPT, a USB printer), a pipe or anything
    // the system cannot type is paced as a printer.
    return std::unique_ptr<ByteStream>(new WindowsByteStream(std::move(handle), !file));
}

size_t WindowsByteStream::Write(const void *data, size_t count) {
    if (count == 0 || data == nullptr) return 0;
    pending_.append(static_cast<const char *>(data), count);
    return count;
}

bool WindowsByteStream::Flush() {
    size_t done = 0;
    while (done < pending_.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(pending_.size() - done);
        if (!::WriteFile(handle_.Get(), pending_.data() + done, want, &n, nullptr) || n == 0) {
            pending_.clear();
            return false;
        }
        done += n;
    }
    pending_.clear();
    return true;
}

}  // namespace invoiceprint
