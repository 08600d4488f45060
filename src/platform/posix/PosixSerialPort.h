// The POSIX serial port behind Env::OpenSerialPort: a termios device held with flock and
// TIOCEXCL, written through a non-blocking descriptor against a deadline.
#ifndef INVOICEPRINT_PLATFORM_POSIX_POSIXSERIALPORT_H
#define INVOICEPRINT_PLATFORM_POSIX_POSIXSERIALPORT_H

#include <memory>
#include <string>

#include "platform/Env.h"
#include "platform/posix/PosixHandle.h"

namespace invoiceprint {

class PosixSerialPort : public SerialPort {
public:
    // Success and *port, or the failing step's status (NotFound missing, Busy held elsewhere).
    static PlatformStatus Open(const std::string &path, std::unique_ptr<SerialPort> *port);
    ~PosixSerialPort() override;

    PlatformStatus Configure(const SerialLineSettings &settings) override;
    PlatformStatus SetTimeouts(const SerialTimeouts &timeouts) override;
    PlatformStatus Write(const void *data, uint32_t count, uint32_t *written) override;
    PlatformStatus Drain() override;
    PlatformStatus ClearReceiveBuffer() override;
    PlatformStatus ClearTransmitBuffer() override;
    // poll and read on the port's non-blocking descriptor, to a monotonic deadline.
    PlatformStatus Read(void *data, uint32_t count, uint32_t timeoutMs, uint32_t *got) override;

private:
    explicit PosixSerialPort(UniqueFd fd) : fd_(std::move(fd)) {}
    // tcflush's result (0 or -1 with errno), or 0 without a call when nothing is queued.
    int DiscardQueuedOutput();
    // The write time-out for count bytes in ms; 0 when none is set (the write may block).
    uint64_t WriteBudgetMs(uint64_t count) const;

    UniqueFd fd_;
    SerialTimeouts timeouts_{};
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_POSIX_POSIXSERIALPORT_H
