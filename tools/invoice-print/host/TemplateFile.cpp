#include "host/TemplateFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace invoiceprint {
namespace {

// A template is a few KiB and the library refuses one far below this, so a larger file is not
// read into memory: the library is given its path and refuses it as it would.
constexpr off_t kLargestRead = 1 << 20;

bool WriteAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool ReadTemplateFile(const std::string &path, TemplateFile *out, std::string *reason) {
    *out = TemplateFile();
    out->path = path;
    // Opened as the library opens it: non-blocking, so a FIFO (refused below) cannot hold the
    // open until a writer turns up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::generic_category().message(errno);
        return false;
    }
    struct stat info;
    const bool statted = ::fstat(fd, &info) == 0;
    if (statted && S_ISDIR(info.st_mode)) {
        ::close(fd);
        *reason = "it is a directory";
        return false;
    }
    if (!statted || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *reason = "not a regular file";
        return false;
    }
    if (info.st_size > kLargestRead) {
        ::close(fd);
        return true;
    }
    // Read to the end rather than trusting the size: the file may grow while it is read.
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *reason = std::generic_category().message(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out->bytes.append(buffer, static_cast<size_t>(n));
        if (out->bytes.size() > static_cast<size_t>(kLargestRead)) {
            ::close(fd);
            out->bytes.clear();
            return true;
        }
    }
    ::close(fd);
    out->read = true;
    return true;
}

MemoryFile::MemoryFile(const std::string &bytes) {
    fd_ = ::memfd_create("invoice-print-template", MFD_CLOEXEC);
    if (fd_ < 0) return;
    if (!WriteAll(fd_, bytes)) return;
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace invoiceprint
