// The network printer behind Env::ProbeDevice and Env::OpenStream for "tcp://HOST[:PORT]" paths:
// raw bytes on one TCP connection, as bill printers with an Ethernet port take them.
//
// Every step is bounded so that a printer that is switched off, unplugged from the network or
// full cannot hang the till: resolving a host name and connecting share one 5000 ms bound (a
// literal address needs no resolving; a name is looked up on a short-lived thread of its own, the
// library's only one, which is left to finish by itself if the bound passes first); a write may
// take 5000 ms plus 10 ms a byte and then comes back short; a flush waits, within the same bound,
// until the printer has acknowledged every byte written. A connection the printer resets fails the
// write or flush in progress; the next job connects again (Reconnect). SIGPIPE never reaches the
// host.
#ifndef INVOICEPRINT_PLATFORM_POSIX_POSIXTCPSTREAM_H
#define INVOICEPRINT_PLATFORM_POSIX_POSIXTCPSTREAM_H

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ConnectionHealth.h"
#include "platform/Env.h"
#include "platform/TcpAddress.h"
#include "platform/posix/PosixHandle.h"

namespace invoiceprint {

// Connects to address within timeoutMs. Success and *fd (a non-blocking socket without Nagle's
// delay, so each chunk leaves at once as it would down a serial line), or InvalidArgument for a
// bracketed host that is no IPv6 address, NotFound for a name that does not resolve, TimedOut
// when the bound passed, or the connect's own error (a refused connection is Other).
PlatformStatus ConnectTcp(const TcpAddress &address, uint64_t timeoutMs, UniqueFd *fd);

// The failure of the last connect to path on this thread, taken (so asked twice it is there
// once): true and *status when the last Open or Probe of exactly that path failed. It lets the
// diagnosis of a failed open say why without connecting again, which for a printer that does not
// answer would be a second wait of the whole bound.
bool TakeTcpFailure(const std::string &path, PlatformStatus *status);

// The time-out of the probe, the connect and the write time-out's constant part.
constexpr uint64_t kTcpTimeoutMs = 5000;
constexpr uint64_t kTcpTimeoutPerByteMs = 10;

class PosixTcpStream : public ByteStream {
public:
    // Connects to path ("tcp://..."): success and *stream, InvalidArgument when the path is
    // malformed, else the connect's failure (as ConnectTcp).
    static PlatformStatus Open(const std::string &path, std::unique_ptr<ByteStream> *stream);
    // Connects to path and closes the connection again: success when the printer accepted it.
    static PlatformStatus Probe(const std::string &path);
    // A connection closed with bytes the printer never acknowledged is reset, so that what is
    // left of a failed page cannot reach the printer later in front of the next job.
    ~PosixTcpStream() override;

    PlatformStatus Write(const void *data, size_t count, size_t *written) override;
    PlatformStatus Flush() override;
    // The printer's answers on the same connection; DeviceGone once it closed or reset it.
    PlatformStatus Read(void *data, size_t count, uint32_t timeoutMs, size_t *got) override;
    // After a write, flush or read that failed (a read that only waited in vain does not count),
    // the connection is dropped as the destructor drops it and made again to the same address.
    PlatformStatus Reconnect() override;

private:
    PosixTcpStream(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
    // The socket's pending error (a reset), cleared by reading it; 0 when there is none.
    int PendingError() const;
    PlatformStatus AwaitAcknowledged();
    // Closes the connection, reset when the printer has not acknowledged all of it.
    void Drop();

    std::string path_;
    UniqueFd fd_;
    uint64_t unflushed_ = 0;  // bytes written since the last successful flush
    ConnectionHealth health_;  // a step of the connection failed: the next job connects again
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_POSIX_POSIXTCPSTREAM_H
