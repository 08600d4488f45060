#include "platform/posix/PosixSerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/PosixDevice.h"
#include "platform/posix/PosixError.h"
#include "platform/posix/PosixSerialSettings.h"

namespace invoiceprint {
namespace {

// How often the bounded drain looks at the output queue.
constexpr int kDrainPollMs = 10;

int PollMs(uint64_t deadline, bool hasDeadline) {
    if (!hasDeadline) return -1;
    uint64_t now = MonotonicMs();
    if (now >= deadline) return 0;
    return static_cast<int>(std::min<uint64_t>(deadline - now, 1000u * 60u * 60u));
}

}  // namespace

PlatformStatus PosixSerialPort::Open(const std::string &path, std::unique_ptr<SerialPort> *port) {
    UniqueFd fd;
    if (int error = OpenExclusive(path, O_NONBLOCK, &fd); error != 0) return StatusFromErrno(error);
    // Keeps other non-root openers out as well; a device that is no terminal says ENOTTY here
    // and is refused later by Configure.
    if (::ioctl(fd.Get(), TIOCEXCL) != 0 && errno != ENOTTY) return StatusFromLastError();
    port->reset(new PosixSerialPort(std::move(fd)));
    return PlatformStatus::Ok();
}

PosixSerialPort::~PosixSerialPort() {
    // Unsent output after a timed-out write would make close() wait out the driver's closing
    // time (30 s on a UART).
    DiscardQueuedOutput();
    ::ioctl(fd_.Get(), TIOCNXCL);
}

int PosixSerialPort::DiscardQueuedOutput() {
    // Only what still waits in the driver is discarded, and when the driver says nothing waits
    // there is nothing to do. A UART's count is exact. A pseudo-terminal always says 0, yet a
    // flush there drops bytes its reader has not taken yet, so the printer's emulator would lose
    // the end of the last command.
    int queued = 0;
    if (::ioctl(fd_.Get(), TIOCOUTQ, &queued) == 0 && queued == 0) return 0;
    return ::tcflush(fd_.Get(), TCOFLUSH);
}

PlatformStatus PosixSerialPort::Configure(const SerialLineSettings &settings) {
    termios current;
    if (::tcgetattr(fd_.Get(), &current) != 0) return StatusFromLastError();
    termios wanted;
    if (int error = ApplyLineSettings(current, settings, &wanted); error != 0) return StatusFromErrno(error);
    if (::tcsetattr(fd_.Get(), TCSANOW, &wanted) != 0) return StatusFromLastError();
    return PlatformStatus::Ok();
}

PlatformStatus PosixSerialPort::SetTimeouts(const SerialTimeouts &timeouts) {
    timeouts_ = timeouts;
    return PlatformStatus::Ok();
}

uint64_t PosixSerialPort::WriteBudgetMs(uint64_t count) const {
    return uint64_t{timeouts_.WriteTotalTimeoutMultiplier} * count + timeouts_.WriteTotalTimeoutConstant;
}

PlatformStatus PosixSerialPort::Write(const void *data, uint32_t count, uint32_t *written) {
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    uint64_t budget = WriteBudgetMs(count);
    bool hasDeadline = budget != 0;
    uint64_t deadline = MonotonicMs() + budget;
    uint32_t done = 0;
    *written = 0;
    while (done < count) {
        ssize_t n = ::write(fd_.Get(), bytes + done, count - done);
        if (n > 0) {
            done += static_cast<uint32_t>(n);
            *written = done;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return StatusFromLastError();
        int wait = PollMs(deadline, hasDeadline);
        if (wait == 0) break;  // the time-out passed: a short count, not an error
        pollfd p{fd_.Get(), POLLOUT, 0};
        int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno != EINTR) return StatusFromLastError();
        if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (p.revents & POLLOUT) == 0) {
            // The device went away; the write itself reports it.
            ssize_t again = ::write(fd_.Get(), bytes + done, count - done);
            if (again > 0) {
                done += static_cast<uint32_t>(again);
                *written = done;
                continue;
            }
            return StatusFromErrno(again < 0 && errno != EAGAIN ? errno : EIO);
        }
    }
    return PlatformStatus::Ok();
}

PlatformStatus PosixSerialPort::Drain() {
    // tcdrain waits for ever on a line held off by flow control, so wait for the queue to empty
    // within the write time-out and only then let tcdrain see the last bytes out of the UART.
    int queued = 0;
    if (::ioctl(fd_.Get(), TIOCOUTQ, &queued) != 0) return StatusFromLastError();
    uint64_t budget = WriteBudgetMs(static_cast<uint64_t>(std::max(queued, 0)));
    uint64_t deadline = MonotonicMs() + budget;
    while (queued > 0) {
        if (budget != 0 && MonotonicMs() >= deadline) return StatusFromErrno(ETIMEDOUT);
        ::usleep(kDrainPollMs * 1000);
        if (::ioctl(fd_.Get(), TIOCOUTQ, &queued) != 0) return StatusFromLastError();
    }
    while (::tcdrain(fd_.Get()) != 0) {
        if (errno != EINTR) return StatusFromLastError();
    }
    return PlatformStatus::Ok();
}

PlatformStatus PosixSerialPort::Read(void *data, uint32_t count, uint32_t timeoutMs, uint32_t *got) {
    size_t n = 0;
    const PlatformStatus status = ReadWithin(fd_.Get(), data, count, timeoutMs, &n);
    *got = static_cast<uint32_t>(n);
    return status;
}

PlatformStatus PosixSerialPort::ClearReceiveBuffer() {
    return ::tcflush(fd_.Get(), TCIFLUSH) == 0 ? PlatformStatus::Ok() : StatusFromLastError();
}

PlatformStatus PosixSerialPort::ClearTransmitBuffer() {
    return DiscardQueuedOutput() == 0 ? PlatformStatus::Ok() : StatusFromLastError();
}

}  // namespace invoiceprint
