// serve on raw TCP: the --listen address read and held to loopback unless --listen-any, and one
// connection at a time taken as a job.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <system_error>

#include "platform/TcpAddress.h"
#include "serve/FileDescriptor.h"
#include "serve/ServeJob.h"
#include "serve/ServeLines.h"
#include "serve/ServeSignals.h"

namespace invoiceprint {
namespace {

// Hosts waiting while a job runs; more are refused by the system.
constexpr int kListenBacklog = 4;

bool IsLoopback(const sockaddr *address) {
    if (address->sa_family == AF_INET) {
        const auto *in4 = reinterpret_cast<const sockaddr_in *>(address);
        return (ntohl(in4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
        return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

// "HOST:PORT" with HOST an IPv4 address, "[IPv6]" or "localhost"; PORT 0 takes a free port.
bool ParseListenAddress(const std::string &text, sockaddr_storage *address, socklen_t *length,
                        std::string *reason) {
    HostPortText parts;
    if (!SplitHostAndPort(text, &parts) || !parts.hasPort) {
        *reason = "--listen " + text + (!text.empty() && text[0] == '[' ? ": write an IPv6 address as [ADDRESS]:PORT"
                                                                           : ": expected HOST:PORT");
        return false;
    }
    std::string host = parts.host == "localhost" ? "127.0.0.1" : parts.host;
    uint16_t number = 0;
    if (!ParsePortNumber(parts.port, true, &number)) {
        *reason = "--listen " + text + ": the port must be a number from 0 to 65535";
        return false;
    }
    const std::string port = std::to_string(number);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo *list = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0 || list == nullptr) {
        *reason = "--listen " + text + ": " + host + " is not an IP address";
        return false;
    }
    std::memcpy(address, list->ai_addr, list->ai_addrlen);
    *length = list->ai_addrlen;
    freeaddrinfo(list);
    return true;
}

std::string FormatAddress(const sockaddr_storage &address) {
    char host[INET6_ADDRSTRLEN] = "";
    int port = 0;
    if (address.ss_family == AF_INET6) {
        const auto &in6 = reinterpret_cast<const sockaddr_in6 &>(address);
        inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
        port = ntohs(in6.sin6_port);
        return "[" + std::string(host) + "]:" + std::to_string(port);
    }
    const auto &in4 = reinterpret_cast<const sockaddr_in &>(address);
    inet_ntop(AF_INET, &in4.sin_addr, host, sizeof host);
    port = ntohs(in4.sin_port);
    return std::string(host) + ":" + std::to_string(port);
}

bool Misbehaves(const ServeOptions &options) {
    return options.stallAfter >= 0 || options.dropAfter >= 0 || options.slow > 0;
}

}  // namespace

int ServeTcp(const ServeOptions &options, std::ostream &out, std::ostream &err) {
    sockaddr_storage address{};
    socklen_t length = 0;
    std::string reason;
    if (!ParseListenAddress(options.listen, &address, &length, &reason)) {
        err << "invoice-print serve: " << reason << "\n";
        return kExitServeUsage;
    }
    if (!options.listenAny && !IsLoopback(reinterpret_cast<sockaddr *>(&address))) {
        err << "invoice-print serve: " << options.listen
            << " is not a loopback address; add --listen-any to take jobs from other machines\n";
        return kExitServeUsage;
    }
    CFileDescriptor listener(socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (Misbehaves(options)) {
        // The system's smallest receive buffer (some 1 KB of data) makes the host feel a printer
        // that stops or slows down within a page, as a printer's small buffer does, instead of
        // after the hundred kilobytes a socket buffers by default. Accepted connections inherit it.
        const int smallest = 1;
        setsockopt(listener.get(), SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
    }
    if (listener.get() < 0 || bind(listener.get(), reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        listen(listener.get(), kListenBacklog) != 0) {
        err << "invoice-print serve: cannot listen on " << options.listen << ": "
            << std::generic_category().message(errno) << "\n";
        return kExitServeUsage;
    }
    length = sizeof address;
    getsockname(listener.get(), reinterpret_cast<sockaddr *>(&address), &length);
    const std::string where = FormatAddress(address);
    out << "listening on " << where << " (device LPT:tcp://" << where << ")" << std::endl;

    int jobs = 0, next = options.firstNumber;
    bool allWhole = true;
    const uint64_t idleMs = static_cast<uint64_t>(options.idleSeconds) * 1000u;
    while (!Stopping() && (options.jobs == 0 || jobs < options.jobs)) {
        pollfd p{listener.get(), POLLIN, 0};
        if (Wait(&p, 1, 500) == 0) continue;
        CFileDescriptor connection(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.get() < 0) continue;
        // The first byte, or the end of a probe's connection, decides whether this is a job. A
        // host that connects and sends nothing is let go after the idle time, so that it does
        // not hold up the hosts behind it.
        const uint64_t connected = NowMs();
        bool silent = false;
        for (;;) {
            pollfd c{connection.get(), POLLIN, 0};
            if (Stopping() || Wait(&c, 1, 200) > 0) break;
            if (NowMs() - connected >= idleMs) {
                silent = true;
                break;
            }
        }
        if (silent) {
            out << "a host connected and sent nothing for " << options.idleSeconds << " s: closed, no job" << std::endl;
            continue;
        }
        if (Stopping() || !HasData(connection.get(), false)) continue;
        ++jobs;
        bool whole = true;
        RunJob(options, connection.get(), false, &next, &whole, [&connection](JobEnd end) {
            if (end == JobEnd::Dropped || end == JobEnd::StalledIdle) {
                // A reset, as an unplugged printer's line gives, not an orderly end of the job.
                const linger reset{1, 0};
                setsockopt(connection.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            }
            connection.Reset();
        }, out);
        allWhole = allWhole && whole;
    }
    return allWhole ? 0 : kExitJobFailed;
}

}  // namespace invoiceprint
