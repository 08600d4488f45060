#include "platform/PosixByteStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PosixDevice.h"
#include "platform/UniqueFd.h"

namespace invoiceprint {

std::unique_ptr<ByteStream> PosixByteStream::Open(const std::string &path) {
    // Truncating only once the lock is ours keeps a second opener from emptying a capture that
    // another holder is still writing.
    UniqueFd fd;
    if (OpenExclusive(path, O_CREAT, &fd) != 0) return nullptr;
    struct stat info;
    if (::fstat(fd.Get(), &info) != 0) return nullptr;
    if (S_ISREG(info.st_mode) && ::ftruncate(fd.Get(), 0) != 0) return nullptr;
    FILE *file = ::fdopen(fd.Get(), "w+b");
    if (file == nullptr) return nullptr;
    fd.Release();
    return std::unique_ptr<ByteStream>(new PosixByteStream(file));
}

PosixByteStream::~PosixByteStream() { std::fclose(file_); }

size_t PosixByteStream::Write(const void *data, size_t count) {
    if (count == 0) return 0;
    return std::fwrite(data, 1, count, file_);
}

bool PosixByteStream::Flush() { return std::fflush(file_) == 0; }

}  // namespace invoiceprint
