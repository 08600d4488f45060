#include "platform/posix/PosixTcpStream.h"

#include <dlfcn.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/BoundedLookup.h"
#include "platform/posix/PosixDevice.h"
#include "platform/posix/PosixError.h"

namespace invoiceprint {
namespace {

// The flush polls the send queue: at first every millisecond, since a printer on the local
// network acknowledges a chunk within one, then less often so a slow printer costs little.
constexpr int kFlushFirstPollMs = 1;
constexpr int kFlushLongestPollMs = 20;

int RemainingMs(uint64_t deadline) {
    const uint64_t now = MonotonicMs();
    return now >= deadline ? 0 : static_cast<int>(std::min<uint64_t>(deadline - now, 1u << 30));
}

struct AddrInfoDeleter {
    void operator()(addrinfo *list) const {
        if (list != nullptr) ::freeaddrinfo(list);
    }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// Keeps the library loaded for the rest of the process: a lookup thread given up on still runs
// code of ours when its getaddrinfo returns, even after the host has unloaded the library.
void PinLibrary() {
    Dl_info info;
    if (::dladdr(reinterpret_cast<void *>(&PinLibrary), &info) != 0 && info.dli_fname != nullptr) {
        ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

// A name looked up on a thread of its own, given up at the deadline (BoundedLookup.h). Literal
// addresses never come here.
PlatformStatus ResolveName(const std::string &host, const std::string &service, uint64_t deadline,
                           AddrInfoList *result) {
    auto find = [host, service](addrinfo **list) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        // No AI_ADDRCONFIG: it hides "localhost" on a machine whose only addresses are loopback
        // ones. A family the machine cannot reach fails its connect at once; the next is tried.
        hints.ai_flags = AI_NUMERICSERV;
        return ::getaddrinfo(host.c_str(), service.c_str(), &hints, list);
    };
    auto release = [](addrinfo *list) { ::freeaddrinfo(list); };
    addrinfo *list = nullptr;
    const PlatformStatus status =
        LookUpWithin(RemainingMs(deadline), find, release, PinLibrary, StatusFromErrno(EAGAIN), &list);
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

// One non-blocking connect to one address, waited for until the deadline.
PlatformStatus ConnectOne(const addrinfo &candidate, uint64_t deadline, UniqueFd *fd) {
    UniqueFd socket(::socket(candidate.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket.Valid()) return StatusFromLastError();
    if (::connect(socket.Get(), candidate.ai_addr, candidate.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) return StatusFromLastError();
        for (;;) {
            pollfd p{socket.Get(), POLLOUT, 0};
            const int ready = ::poll(&p, 1, RemainingMs(deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return StatusFromLastError();
            if (ready == 0) return PlatformStatus::Failed(PlatformError::TimedOut);
            break;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            return StatusFromLastError();
        }
        if (error != 0) return StatusFromErrno(error);
    }
    const int on = 1;
    ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    *fd = std::move(socket);
    return PlatformStatus::Ok();
}

// The last connect's failure on this thread, as errno is kept: the open that failed and the
// diagnosis that explains it run on the caller's thread one after the other.
struct TcpFailure {
    std::string path;
    PlatformStatus status;
};
thread_local TcpFailure lastFailure;

PlatformStatus ConnectPath(const std::string &path, UniqueFd *fd) {
    TcpAddress address;
    const PlatformStatus status = ParseTcpAddress(path, &address) ? ConnectTcp(address, kTcpTimeoutMs, fd)
                                                                  : PlatformStatus::Failed(PlatformError::InvalidArgument);
    lastFailure = status.ok() ? TcpFailure{} : TcpFailure{path, status};
    return status;
}

}  // namespace

PlatformStatus ConnectTcp(const TcpAddress &address, uint64_t timeoutMs, UniqueFd *fd) {
    const uint64_t deadline = MonotonicMs() + timeoutMs;
    AddrInfoList list;
    PlatformStatus status = Resolve(address, deadline, &list);
    if (!status.ok()) return status;
    // A name may stand for several addresses (IPv6 and IPv4): the first that takes the connection
    // wins, all within the one bound.
    status = PlatformStatus::Failed(PlatformError::NotFound);
    for (const addrinfo *candidate = list.get(); candidate != nullptr; candidate = candidate->ai_next) {
        if (RemainingMs(deadline) == 0) return PlatformStatus::Failed(PlatformError::TimedOut);
        status = ConnectOne(*candidate, deadline, fd);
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

PlatformStatus PosixTcpStream::Open(const std::string &path, std::unique_ptr<ByteStream> *stream) {
    UniqueFd fd;
    const PlatformStatus status = ConnectPath(path, &fd);
    if (status.ok()) stream->reset(new PosixTcpStream(path, std::move(fd)));
    return status;
}

PlatformStatus PosixTcpStream::Probe(const std::string &path) {
    UniqueFd fd;
    return ConnectPath(path, &fd);
}

PosixTcpStream::~PosixTcpStream() { Drop(); }

void PosixTcpStream::Drop() {
    int queued = 0;
    if (::ioctl(fd_.Get(), SIOCOUTQ, &queued) == 0 && queued > 0) {
        const linger abort{1, 0};
        ::setsockopt(fd_.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    fd_.Reset();
}

PlatformStatus PosixTcpStream::Reconnect() {
    if (!health_.broken()) return PlatformStatus::Ok();
    // What is left of the failed job is thrown away with the old connection, never sent ahead of
    // this one.
    Drop();
    unflushed_ = 0;
    UniqueFd fd;
    const PlatformStatus status = ConnectPath(path_, &fd);
    if (!status.ok()) return status;
    fd_ = std::move(fd);
    health_.Mended();
    return status;
}

int PosixTcpStream::PendingError() const {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd_.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

PlatformStatus PosixTcpStream::Write(const void *data, size_t count, size_t *written) {
    const uint64_t deadline = MonotonicMs() + kTcpTimeoutMs + kTcpTimeoutPerByteMs * count;
    const char *bytes = static_cast<const char *>(data);
    size_t sent = 0;
    PlatformStatus status = PlatformStatus::Ok();
    while (sent < count) {
        const ssize_t n = ::send(fd_.Get(), bytes + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {  // reset, or the printer gone
            status = StatusFromLastError();
            break;
        }
        const int left = RemainingMs(deadline);
        if (left == 0) {
            status = PlatformStatus::Failed(PlatformError::TimedOut);
            break;
        }
        pollfd p{fd_.Get(), POLLOUT, 0};
        if (::poll(&p, 1, left) < 0 && errno != EINTR) {
            status = StatusFromLastError();
            break;
        }
    }
    unflushed_ += sent;
    *written = sent;
    return health_.Noted(status, false);
}

PlatformStatus PosixTcpStream::Read(void *data, size_t count, uint32_t timeoutMs, size_t *got) {
    return health_.Noted(ReadWithin(fd_.Get(), data, count, timeoutMs, got), true);
}

PlatformStatus PosixTcpStream::Flush() { return health_.Noted(AwaitAcknowledged(), false); }

PlatformStatus PosixTcpStream::AwaitAcknowledged() {
    const uint64_t deadline = MonotonicMs() + kTcpTimeoutMs + kTcpTimeoutPerByteMs * unflushed_;
    int pollMs = kFlushFirstPollMs;
    for (;;) {
        // SIOCOUTQ counts what is unsent and what is sent but not acknowledged. A reset empties
        // the queue and sets the socket's error in one step, so the error is read after the queue.
        int queued = 0;
        if (::ioctl(fd_.Get(), SIOCOUTQ, &queued) != 0) return StatusFromLastError();
        if (const int error = PendingError(); error != 0) return StatusFromErrno(error);
        if (queued == 0) {
            unflushed_ = 0;
            return PlatformStatus::Ok();
        }
        const int left = RemainingMs(deadline);
        if (left == 0) return PlatformStatus::Failed(PlatformError::TimedOut);
        // No events asked for: poll still wakes at once on an error or a hang-up.
        pollfd p{fd_.Get(), 0, 0};
        ::poll(&p, 1, std::min(pollMs, left));
        pollMs = std::min(pollMs * 2, kFlushLongestPollMs);
    }
}

}  // namespace invoiceprint
