// The POSIX serial port behind Env::OpenSerialPort: a termios device held with flock and
// TIOCEXCL, written through a non-blocking descriptor against a deadline.
#ifndef INVOICEPRINT_PLATFORM_POSIXSERIALPORT_H
#define INVOICEPRINT_PLATFORM_POSIXSERIALPORT_H

#include <memory>
#include <string>

#include "platform/Env.h"
#include "platform/UniqueFd.h"

namespace invoiceprint {

class PosixSerialPort : public SerialPort {
public:
    // 0 and *port, or the errno of the failing open (ENOENT missing, EBUSY held elsewhere).
    static uint32_t Open(const std::string &path, std::unique_ptr<SerialPort> *port);
    ~PosixSerialPort() override;

    uint32_t Configure(const SerialLineSettings &settings) override;
    uint32_t SetTimeouts(const SerialTimeouts &timeouts) override;
    uint32_t Write(const void *data, uint32_t count, uint32_t *written) override;
    uint32_t Drain() override;
    uint32_t ClearReceiveBuffer() override;
    uint32_t ClearTransmitBuffer() override;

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

#endif  // INVOICEPRINT_PLATFORM_POSIXSERIALPORT_H
