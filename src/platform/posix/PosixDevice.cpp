#include "platform/posix/PosixDevice.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

#include <cerrno>

namespace invoiceprint {

int LockExclusive(const UniqueFd &fd) {
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) return 0;
    const int error = errno;
    return error == EWOULDBLOCK ? EBUSY : error;
}

int OpenExclusive(const std::string &path, int extraFlags, UniqueFd *fd) {
    UniqueFd opened(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | extraFlags, 0666));
    if (!opened.Valid()) return errno;
    if (const int error = LockExclusive(opened)) return error;
    *fd = std::move(opened);
    return 0;
}

uint64_t MonotonicMs() {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace invoiceprint
