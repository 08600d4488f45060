#include "platform/posix/PosixDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/PosixError.h"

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

PlatformStatus ReadWithin(int fd, void *data, size_t count, uint32_t timeoutMs, size_t *got) {
    *got = 0;
    if (count == 0) return PlatformStatus::Ok();
    const uint64_t deadline = MonotonicMs() + timeoutMs;
    for (;;) {
        // poll first: a terminal set to VMIN = VTIME = 0 answers a read with 0 whether or not it
        // has been hung up, so only a read that poll announced tells the end of the input.
        const uint64_t now = MonotonicMs();
        const int wait = now >= deadline ? 0 : static_cast<int>(std::min<uint64_t>(deadline - now, 1u << 30));
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return StatusFromLastError();
        if (ready == 0) return PlatformStatus::Failed(PlatformError::TimedOut);
        const ssize_t n = ::read(fd, data, count);
        if (n > 0) {
            *got = static_cast<size_t>(n);
            return PlatformStatus::Ok();
        }
        // Announced but empty: a peer that closed its side, a terminal that was hung up.
        if (n == 0) return PlatformStatus::Failed(PlatformError::DeviceGone);
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return StatusFromLastError();
        if (MonotonicMs() >= deadline) return PlatformStatus::Failed(PlatformError::TimedOut);
    }
}

uint64_t MonotonicMs() {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace invoiceprint
