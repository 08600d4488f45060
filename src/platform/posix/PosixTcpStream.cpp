#include "platform/posix/PosixTcpStream.h"

#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/posix/PosixDevice.h"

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

// A name lookup that outlived its bound. The resolver's threads still write into it, so it stays
// allocated until they are done; later lookups free the finished ones. The list itself is never
// freed, since a thread may still be writing when the process ends.
struct AbandonedLookup {
    std::string host;
    std::string service;
    addrinfo hints{};
    gaicb request{};
};

std::vector<std::unique_ptr<AbandonedLookup>> &AbandonedLookups() {
    static auto *lookups = new std::vector<std::unique_ptr<AbandonedLookup>>();
    return *lookups;
}

void FreeFinishedLookups() {
    auto &lookups = AbandonedLookups();
    for (auto it = lookups.begin(); it != lookups.end();) {
        if (::gai_error(&(*it)->request) == EAI_INPROGRESS) {
            ++it;
            continue;
        }
        if ((*it)->request.ar_result != nullptr) ::freeaddrinfo((*it)->request.ar_result);
        it = lookups.erase(it);
    }
}

// getaddrinfo itself may wait many seconds for a name server that does not answer, so names are
// looked up asynchronously and given up at the deadline. Literal addresses never reach this.
uint32_t ResolveName(const std::string &host, const std::string &service, uint64_t deadline,
                     AddrInfoList *result) {
    FreeFinishedLookups();
    auto lookup = std::make_unique<AbandonedLookup>();
    lookup->host = host;
    lookup->service = service;
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    // No AI_ADDRCONFIG: it hides "localhost" on a machine whose only addresses are loopback ones.
    // An address family the machine cannot reach fails its connect at once, and the next is tried.
    lookup->hints.ai_flags = AI_NUMERICSERV;
    lookup->request.ar_name = lookup->host.c_str();
    lookup->request.ar_service = lookup->service.c_str();
    lookup->request.ar_request = &lookup->hints;
    gaicb *requests[1] = {&lookup->request};
    sigevent notify{};
    notify.sigev_notify = SIGEV_NONE;
    if (::getaddrinfo_a(GAI_NOWAIT, requests, 1, &notify) != 0) return EHOSTUNREACH;
    for (;;) {
        const int left = RemainingMs(deadline);
        const timespec wait{left / 1000, static_cast<long>(left % 1000) * 1000000L};
        const int rc = ::gai_suspend(requests, 1, &wait);
        if (rc == EAI_INTR) continue;
        if (rc == 0 || rc == EAI_ALLDONE || ::gai_error(&lookup->request) != EAI_INPROGRESS) break;
        if (left == 0 || rc == EAI_AGAIN) {
            if (::gai_cancel(&lookup->request) != EAI_CANCELED) {
                AbandonedLookups().push_back(std::move(lookup));
            }
            return ETIMEDOUT;
        }
    }
    if (::gai_error(&lookup->request) != 0) return EHOSTUNREACH;
    result->reset(lookup->request.ar_result);
    return 0;
}

uint32_t Resolve(const TcpAddress &address, uint64_t deadline, AddrInfoList *result) {
    const std::string service = std::to_string(address.port);
    addrinfo hints{};
    hints.ai_family = address.bracketed ? AF_INET6 : AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *list = nullptr;
    if (::getaddrinfo(address.host.c_str(), service.c_str(), &hints, &list) == 0) {
        result->reset(list);
        return 0;
    }
    if (address.bracketed) return EINVAL;
    return ResolveName(address.host, service, deadline, result);
}

// One non-blocking connect to one address, waited for until the deadline.
uint32_t ConnectOne(const addrinfo &candidate, uint64_t deadline, UniqueFd *fd) {
    UniqueFd socket(::socket(candidate.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket.Valid()) return static_cast<uint32_t>(errno);
    if (::connect(socket.Get(), candidate.ai_addr, candidate.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) return static_cast<uint32_t>(errno);
        for (;;) {
            pollfd p{socket.Get(), POLLOUT, 0};
            const int ready = ::poll(&p, 1, RemainingMs(deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return static_cast<uint32_t>(errno);
            if (ready == 0) return ETIMEDOUT;
            break;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return static_cast<uint32_t>(errno);
        if (error != 0) return static_cast<uint32_t>(error);
    }
    const int on = 1;
    ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    *fd = std::move(socket);
    return 0;
}

uint32_t ConnectPath(const std::string &path, UniqueFd *fd) {
    TcpAddress address;
    if (!ParseTcpAddress(path, &address)) return EINVAL;
    return ConnectTcp(address, kTcpTimeoutMs, fd);
}

}  // namespace

uint32_t ConnectTcp(const TcpAddress &address, uint64_t timeoutMs, UniqueFd *fd) {
    const uint64_t deadline = MonotonicMs() + timeoutMs;
    AddrInfoList list;
    uint32_t error = Resolve(address, deadline, &list);
    if (error != 0) return error;
    // A name may stand for several addresses (IPv6 and IPv4): the first that takes the connection
    // wins, all within the one bound.
    error = EHOSTUNREACH;
    for (const addrinfo *candidate = list.get(); candidate != nullptr; candidate = candidate->ai_next) {
        if (RemainingMs(deadline) == 0) return ETIMEDOUT;
        error = ConnectOne(*candidate, deadline, fd);
        if (error == 0 || error == ETIMEDOUT) return error;
    }
    return error;
}

std::unique_ptr<ByteStream> PosixTcpStream::Open(const std::string &path) {
    UniqueFd fd;
    if (ConnectPath(path, &fd) != 0) return nullptr;
    return std::unique_ptr<ByteStream>(new PosixTcpStream(std::move(fd)));
}

bool PosixTcpStream::Probe(const std::string &path) {
    UniqueFd fd;
    return ConnectPath(path, &fd) == 0;
}

PosixTcpStream::~PosixTcpStream() {
    int queued = 0;
    if (::ioctl(fd_.Get(), SIOCOUTQ, &queued) == 0 && queued > 0) {
        const linger abort{1, 0};
        ::setsockopt(fd_.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
}

int PosixTcpStream::PendingError() const {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd_.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

size_t PosixTcpStream::Write(const void *data, size_t count) {
    const uint64_t deadline = MonotonicMs() + kTcpTimeoutMs + kTcpTimeoutPerByteMs * count;
    const char *bytes = static_cast<const char *>(data);
    size_t written = 0;
    while (written < count) {
        const ssize_t n = ::send(fd_.Get(), bytes + written, count - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;  // reset, or the printer gone
        const int left = RemainingMs(deadline);
        if (left == 0) break;
        pollfd p{fd_.Get(), POLLOUT, 0};
        if (::poll(&p, 1, left) < 0 && errno != EINTR) break;
    }
    unflushed_ += written;
    return written;
}

bool PosixTcpStream::Flush() {
    const uint64_t deadline = MonotonicMs() + kTcpTimeoutMs + kTcpTimeoutPerByteMs * unflushed_;
    int pollMs = kFlushFirstPollMs;
    for (;;) {
        // SIOCOUTQ counts what is unsent and what is sent but not acknowledged. A reset empties
        // the queue and sets the socket's error in one step, so the error is read after the queue.
        int queued = 0;
        if (::ioctl(fd_.Get(), SIOCOUTQ, &queued) != 0) return false;
        if (PendingError() != 0) return false;
        if (queued == 0) {
            unflushed_ = 0;
            return true;
        }
        const int left = RemainingMs(deadline);
        if (left == 0) return false;
        // No events asked for: poll still wakes at once on an error or a hang-up.
        pollfd p{fd_.Get(), 0, 0};
        ::poll(&p, 1, std::min(pollMs, left));
        pollMs = std::min(pollMs * 2, kFlushLongestPollMs);
    }
}

}  // namespace invoiceprint
