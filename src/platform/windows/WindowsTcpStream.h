// The network printer behind Env::ProbeDevice and Env::OpenStream for "tcp://HOST[:PORT]" paths,
// through Winsock: raw bytes on one TCP connection, the bounds and results of the POSIX twin
// (posix/PosixTcpStream.h).
//
// Every step is bounded so that a printer that is switched off, unplugged from the network or
// full cannot hang the till: resolving a host name and connecting share one 5000 ms bound (a
// literal address needs no resolving; a name is looked up on a short-lived thread of its own,
// which is left to finish by itself if the bound passes first, the DLL pinned in the process so
// its code stays there for it); a write may take 5000 ms plus 10 ms a byte and then comes back
// short; a flush waits, within the same bound, until the printer has acknowledged every byte
// written, where the system reports the bytes in flight (SIO_TCP_INFO, Windows 10 1703 and
// later); elsewhere (older systems, Wine) a flush can only see that the connection still stands.
// A connection the printer resets fails the write or flush in progress; the next job connects
// again (Reconnect).
#ifndef INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSTCPSTREAM_H
#define INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSTCPSTREAM_H

#include <winsock2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ConnectionHealth.h"
#include "platform/Env.h"
#include "platform/TcpAddress.h"

namespace invoiceprint {

// An owned socket: closed when the owner goes, never twice.
class UniqueSocket {
public:
    UniqueSocket() = default;
    explicit UniqueSocket(SOCKET s) : socket_(s) {}
    ~UniqueSocket() { Reset(); }
    UniqueSocket(UniqueSocket &&other) noexcept : socket_(other.socket_) { other.socket_ = INVALID_SOCKET; }
    UniqueSocket &operator=(UniqueSocket &&other) noexcept {
        if (this != &other) {
            Reset();
            socket_ = other.socket_;
            other.socket_ = INVALID_SOCKET;
        }
        return *this;
    }
    UniqueSocket(const UniqueSocket &) = delete;
    UniqueSocket &operator=(const UniqueSocket &) = delete;

    bool Valid() const { return socket_ != INVALID_SOCKET; }
    SOCKET Get() const { return socket_; }
    void Reset() {
        if (Valid()) ::closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }

private:
    SOCKET socket_ = INVALID_SOCKET;
};

// Connects to address within timeoutMs. Success and *socket (non-blocking, without Nagle's
// delay), or InvalidArgument for a bracketed host that is no IPv6 address, NotFound for a name
// that does not resolve, TimedOut when the bound passed, or the connect's own error (a refused
// connection is Other).
PlatformStatus ConnectTcp(const TcpAddress &address, uint64_t timeoutMs, UniqueSocket *socket);

// The failure of the last connect to path on this thread, taken (so asked twice it is there
// once): true and *status when the last Open or Probe of exactly that path failed, so that the
// diagnosis of a failed open does not wait for a silent printer a second time.
bool TakeTcpFailure(const std::string &path, PlatformStatus *status);

constexpr uint64_t kTcpTimeoutMs = 5000;
constexpr uint64_t kTcpTimeoutPerByteMs = 10;

class WindowsTcpStream : public ByteStream {
public:
    // Connects to path ("tcp://..."): success and *stream, InvalidArgument when the path is
    // malformed, else the connect's failure (as ConnectTcp).
    static PlatformStatus Open(const std::string &path, std::unique_ptr<ByteStream> *stream);
    // Connects to path and closes the connection again: success when the printer accepted it.
    static PlatformStatus Probe(const std::string &path);
    // A connection closed with bytes the printer never acknowledged (or after a failed write) is
    // reset, so that what is left of a failed page cannot reach the printer later in front of the
    // next job.
    ~WindowsTcpStream() override;

    PlatformStatus Write(const void *data, size_t count, size_t *written) override;
    PlatformStatus Flush() override;
    // The printer's answers on the same connection, the first byte waited for within timeoutMs;
    // DeviceGone once the printer closed or reset it.
    PlatformStatus Read(void *data, size_t count, uint32_t timeoutMs, size_t *got) override;
    // After a write, flush or read that failed (a read that only waited in vain does not count),
    // the connection is dropped as the destructor drops it and made again to the same address.
    PlatformStatus Reconnect() override;

private:
    WindowsTcpStream(std::string path, UniqueSocket socket) : path_(std::move(path)), socket_(std::move(socket)) {}
    // The socket's pending error (a reset), 0 when there is none.
    int PendingError() const;
    PlatformStatus AwaitAcknowledged();
    PlatformStatus ReadAnswer(void *data, size_t count, uint32_t timeoutMs, size_t *got);
    // Closes the connection, reset when the printer may not have all of it.
    void Drop();

    std::string path_;
    UniqueSocket socket_;
    uint64_t unflushed_ = 0;  // bytes written since the last successful flush
    ConnectionHealth health_;  // a step of the connection failed: the next job connects again
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSTCPSTREAM_H
