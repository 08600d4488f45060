// The headers of Windows 10 1703 for SIO_TCP_INFO alone: the call is made at run time and
// answered with an error on older systems, where the flush does without it.
#undef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000003
#include "platform/windows/WindowsTcpStream.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include <algorithm>
#include <memory>

#include "platform/BoundedLookup.h"
#include "platform/windows/WindowsDevice.h"
#include "platform/windows/WindowsError.h"

namespace invoiceprint {
namespace {

// The flush polls the bytes in flight: at first every millisecond, since a printer on the local
// network acknowledges a chunk within one, then less often so a slow printer costs little.
constexpr DWORD kFlushFirstPollMs = 1;
constexpr DWORD kFlushLongestPollMs = 20;

DWORD RemainingMs(uint64_t deadline) {
    const uint64_t now = MonotonicMs();
    return now >= deadline ? 0 : static_cast<DWORD>(std::min<uint64_t>(deadline - now, 1u << 30));
}

// Winsock is started once for the process and never stopped: a host's own WSACleanup balances
// only its own WSAStartup, and stopping it under a host that uses sockets would break the host.
bool WinsockStarted() {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

PlatformStatus StatusFromSocketError(int code) {
    return code != 0 ? StatusFromWin32(static_cast<DWORD>(code))
                     : PlatformStatus::Failed(PlatformError::Other, ERROR_GEN_FAILURE);
}

struct AddrInfoDeleter {
    void operator()(addrinfo *list) const {
        if (list != nullptr) ::freeaddrinfo(list);
    }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// Keeps the DLL loaded for the rest of the process: a lookup thread given up on still runs code
// of ours when its getaddrinfo returns, even after the host has called FreeLibrary.
void PinLibrary() {
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&PinLibrary), &self);
}

// A name looked up on a thread of its own, given up at the deadline (BoundedLookup.h). Literal
// addresses never come here.
PlatformStatus ResolveName(const std::string &host, const std::string &service, uint64_t deadline,
                           AddrInfoList *result) {
    auto find = [host, service](addrinfo **list) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        return ::getaddrinfo(host.c_str(), service.c_str(), &hints, list);
    };
    auto release = [](addrinfo *list) { ::freeaddrinfo(list); };
    addrinfo *list = nullptr;
    const PlatformStatus status =
        LookUpWithin(RemainingMs(deadline), find, release, PinLibrary, StatusFromWin32(ERROR_NOT_ENOUGH_MEMORY), &list);
    result->reset(list);
    return status;
}

PlatformStatus Resolve(const TcpAddress &address, uint64_t deadline, AddrInfoList *result) {
    const std::string service = std::to_string(address.port);
    addrinfo hints{};
    hints.ai_family = address.bracketed ? AF_INET6 : AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *list = nullptr;
    if (::getaddrinfo(address.host.c_str(), service.c_str(), &hints, &list) == 0) {
        result->reset(list);
        return PlatformStatus::Ok();
    }
    if (address.bracketed) return PlatformStatus::Failed(PlatformError::InvalidArgument);
    return ResolveName(address.host, service, deadline, result);
}

// Waits until the socket is writable (or has failed) or the deadline passes: 1 ready, 0 timed
// out, -1 an error of select itself.
int WaitWritable(SOCKET s, uint64_t deadline, bool *failed) {
    fd_set writable, failures;
    FD_ZERO(&writable);
    FD_ZERO(&failures);
    FD_SET(s, &writable);
    FD_SET(s, &failures);
    const DWORD left = RemainingMs(deadline);
    timeval wait{static_cast<long>(left / 1000), static_cast<long>((left % 1000) * 1000)};
    const int ready = ::select(0, nullptr, &writable, &failures, &wait);
    if (failed != nullptr) *failed = ready > 0 && FD_ISSET(s, &failures);
    return ready;
}

// One non-blocking connect to one address, waited for until the deadline.
PlatformStatus ConnectOne(const addrinfo &candidate, uint64_t deadline, UniqueSocket *result) {
    UniqueSocket s(::WSASocketW(candidate.ai_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    if (!s.Valid()) return StatusFromSocketError(::WSAGetLastError());
    u_long nonBlocking = 1;
    if (::ioctlsocket(s.Get(), FIONBIO, &nonBlocking) != 0) return StatusFromSocketError(::WSAGetLastError());
    if (::connect(s.Get(), candidate.ai_addr, static_cast<int>(candidate.ai_addrlen)) != 0) {
        const int error = ::WSAGetLastError();
        if (error != WSAEWOULDBLOCK) return StatusFromSocketError(error);
        bool failed = false;
        const int ready = WaitWritable(s.Get(), deadline, &failed);
        if (ready < 0) return StatusFromSocketError(::WSAGetLastError());
        if (ready == 0) return PlatformStatus::Failed(PlatformError::TimedOut);
        int soError = 0;
        int length = sizeof soError;
        if (::getsockopt(s.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&soError), &length) != 0)
            return StatusFromSocketError(::WSAGetLastError());
        if (soError != 0 || failed) return StatusFromSocketError(soError != 0 ? soError : WSAECONNREFUSED);
    }
    const BOOL on = TRUE;
    ::setsockopt(s.Get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
    *result = std::move(s);
    return PlatformStatus::Ok();
}

// The last connect's failure on this thread, as GetLastError is kept: the open that failed and
// the diagnosis that explains it run on the caller's thread one after the other.
struct TcpFailure {
    std::string path;
    PlatformStatus status;
};
thread_local TcpFailure lastFailure;

PlatformStatus ConnectPath(const std::string &path, UniqueSocket *s) {
    TcpAddress address;
    const PlatformStatus status = ParseTcpAddress(path, &address) ? ConnectTcp(address, kTcpTimeoutMs, s)
                                                                  : PlatformStatus::Failed(PlatformError::InvalidArgument);
    lastFailure = status.ok() ? TcpFailure{} : TcpFailure{path, status};
    return status;
}

// The bytes sent and not yet acknowledged, where the system tells (SIO_TCP_INFO): true and
// *inFlight, or false when it cannot say.
bool BytesInFlight(SOCKET s, uint64_t *inFlight) {
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD returned = 0;
    if (::WSAIoctl(s, SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &returned, nullptr, nullptr) != 0 ||
        returned < sizeof info)
        return false;
    *inFlight = info.BytesInFlight;
    return true;
}

}  // namespace

PlatformStatus ConnectTcp(const TcpAddress &address, uint64_t timeoutMs, UniqueSocket *s) {
    if (!WinsockStarted()) return PlatformStatus::Failed(PlatformError::Other, WSASYSNOTREADY);
    const uint64_t deadline = MonotonicMs() + timeoutMs;
    AddrInfoList list;
    PlatformStatus status = Resolve(address, deadline, &list);
    if (!status.ok()) return status;
    // A name may stand for several addresses (IPv6 and IPv4): the first that takes the connection
    // wins, all within the one bound.
    status = PlatformStatus::Failed(PlatformError::NotFound);
    for (const addrinfo *candidate = list.get(); candidate != nullptr; candidate = candidate->ai_next) {
        if (RemainingMs(deadline) == 0) return PlatformStatus::Failed(PlatformError::TimedOut);
        status = ConnectOne(*candidate, deadline, s);
        if (status.ok() || status.error == PlatformError::TimedOut) return status;
    }
    return status;
}

bool TakeTcpFailure(const std::string &path, PlatformStatus *status) {
    if (lastFailure.status.ok() || lastFailure.path != path) return false;
    *status = lastFailure.status;
    lastFailure = TcpFailure{};
    return true;
}

PlatformStatus WindowsTcpStream::Open(const std::string &path, std::unique_ptr<ByteStream> *stream) {
    UniqueSocket s;
    const PlatformStatus status = ConnectPath(path, &s);
    if (status.ok()) stream->reset(new WindowsTcpStream(path, std::move(s)));
    return status;
}

PlatformStatus WindowsTcpStream::Probe(const std::string &path) {
    UniqueSocket s;
    return ConnectPath(path, &s);
}

WindowsTcpStream::~WindowsTcpStream() { Drop(); }

void WindowsTcpStream::Drop() {
    uint64_t inFlight = 0;
    const bool known = BytesInFlight(socket_.Get(), &inFlight);
    if (unflushed_ > 0 || (known && inFlight > 0)) {
        const linger abort{1, 0};
        ::setsockopt(socket_.Get(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&abort), sizeof abort);
    }
    socket_.Reset();
}

PlatformStatus WindowsTcpStream::Reconnect() {
    if (!health_.broken()) return PlatformStatus::Ok();
    // What is left of the failed job is thrown away with the old connection, never sent ahead of
    // this one.
    Drop();
    unflushed_ = 0;
    UniqueSocket s;
    const PlatformStatus status = ConnectPath(path_, &s);
    if (!status.ok()) return status;
    socket_ = std::move(s);
    health_.Mended();
    return status;
}

int WindowsTcpStream::PendingError() const {
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(socket_.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &length) != 0)
        return ::WSAGetLastError();
    return error;
}

PlatformStatus WindowsTcpStream::Write(const void *data, size_t count, size_t *written) {
    const uint64_t deadline = MonotonicMs() + kTcpTimeoutMs + kTcpTimeoutPerByteMs * count;
    const char *bytes = static_cast<const char *>(data);
    size_t sent = 0;
    PlatformStatus status = PlatformStatus::Ok();
    while (sent < count) {
        const int want = static_cast<int>(std::min<size_t>(count - sent, 1u << 30));
        const int n = ::send(socket_.Get(), bytes + sent, want, 0);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n == SOCKET_ERROR) {
            const int error = ::WSAGetLastError();
            if (error != WSAEWOULDBLOCK) {  // reset, or the printer gone
                status = StatusFromSocketError(error);
                break;
            }
        }
        if (RemainingMs(deadline) == 0) {
            status = PlatformStatus::Failed(PlatformError::TimedOut);
            break;
        }
        bool failed = false;
        const int ready = WaitWritable(socket_.Get(), deadline, &failed);
        if (ready < 0 || failed) {
            // The socket's own error stays pending for the flush that follows to find.
            status = ready < 0 ? StatusFromSocketError(::WSAGetLastError()) : PlatformStatus::Failed(PlatformError::DeviceGone);
            break;
        }
    }
    unflushed_ += sent;
    *written = sent;
    return health_.Noted(status, false);
}

PlatformStatus WindowsTcpStream::Read(void *data, size_t count, uint32_t timeoutMs, size_t *got) {
    return health_.Noted(ReadAnswer(data, count, timeoutMs, got), true);
}

PlatformStatus WindowsTcpStream::ReadAnswer(void *data, size_t count, uint32_t timeoutMs, size_t *got) {
    *got = 0;
    if (count == 0) return PlatformStatus::Ok();
    const uint64_t deadline = MonotonicMs() + timeoutMs;
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket_.Get(), &readable);
        const DWORD left = RemainingMs(deadline);
        timeval wait{static_cast<long>(left / 1000), static_cast<long>((left % 1000) * 1000)};
        const int ready = ::select(0, &readable, nullptr, nullptr, &wait);
        if (ready < 0) return StatusFromSocketError(::WSAGetLastError());
        if (ready == 0) return PlatformStatus::Failed(PlatformError::TimedOut);
        const int want = static_cast<int>(std::min<size_t>(count, 1u << 30));
        const int n = ::recv(socket_.Get(), static_cast<char *>(data), want, 0);
        if (n > 0) {
            *got = static_cast<size_t>(n);
            return PlatformStatus::Ok();
        }
        if (n == 0) return PlatformStatus::Failed(PlatformError::DeviceGone);  // the printer closed its side
        const int error = ::WSAGetLastError();
        if (error == WSAECONNRESET || error == WSAECONNABORTED)
            return PlatformStatus::Failed(PlatformError::DeviceGone, static_cast<uint32_t>(error));
        if (error != WSAEWOULDBLOCK) return StatusFromSocketError(error);
        if (RemainingMs(deadline) == 0) return PlatformStatus::Failed(PlatformError::TimedOut);
    }
}

PlatformStatus WindowsTcpStream::Flush() { return health_.Noted(AwaitAcknowledged(), false); }

PlatformStatus WindowsTcpStream::AwaitAcknowledged() {
    const uint64_t deadline = MonotonicMs() + kTcpTimeoutMs + kTcpTimeoutPerByteMs * unflushed_;
    DWORD pollMs = kFlushFirstPollMs;
    for (;;) {
        // A reset sets the socket's error; a connection the printer closed reads as its end.
        if (const int error = PendingError(); error != 0) return StatusFromSocketError(error);
        char peek;
        const int n = ::recv(socket_.Get(), &peek, 1, MSG_PEEK);
        if (n == 0) return PlatformStatus::Failed(PlatformError::DeviceGone);
        if (n == SOCKET_ERROR) {
            const int error = ::WSAGetLastError();
            if (error != WSAEWOULDBLOCK) return StatusFromSocketError(error);
        }
        uint64_t inFlight = 0;
        if (!BytesInFlight(socket_.Get(), &inFlight) || inFlight == 0) {
            unflushed_ = 0;
            return PlatformStatus::Ok();
        }
        const DWORD left = RemainingMs(deadline);
        if (left == 0) return PlatformStatus::Failed(PlatformError::TimedOut);
        ::Sleep(std::min(pollMs, left));
        pollMs = std::min(pollMs * 2, kFlushLongestPollMs);
    }
}

}  // namespace invoiceprint
