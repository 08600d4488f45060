// A network printer for tests: a TCP server on 127.0.0.1 or [::1], bound to an ephemeral port,
// that takes one connection at a time as a bill printer does and keeps what each one sent. It
// can misbehave once a given number of bytes of a connection has arrived: stop reading (with a
// small receive buffer, set before listen, its window soon closes) or reset the connection.
#ifndef INVOICEPRINT_TESTS_SUPPORT_TCPTESTPRINTER_H
#define INVOICEPRINT_TESTS_SUPPORT_TCPTESTPRINTER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TcpTestPrinter {
public:
    enum class Fault { None, StopReading, Reset };
    struct Options {
        int family = AF_INET;     // AF_INET: 127.0.0.1; AF_INET6: ::1
        Fault fault = Fault::None;
        size_t afterBytes = 0;    // of one connection, before the fault
        int receiveBuffer = 0;    // SO_RCVBUF before listen; 0 keeps the system's
    };

    explicit TcpTestPrinter(const Options &options) : options_(options) {
        listener_ = socket(options.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) return;
        if (options.receiveBuffer > 0) {
            setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &options.receiveBuffer, sizeof options.receiveBuffer);
        }
        sockaddr_storage address{};
        socklen_t length;
        if (options.family == AF_INET6) {
            auto *in6 = reinterpret_cast<sockaddr_in6 *>(&address);
            in6->sin6_family = AF_INET6;
            in6->sin6_addr = in6addr_loopback;
            length = sizeof *in6;
        } else {
            auto *in4 = reinterpret_cast<sockaddr_in *>(&address);
            in4->sin_family = AF_INET;
            in4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *in4;
        }
        if (bind(listener_, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            close(listener_);
            listener_ = -1;
            return;
        }
        port_ = ntohs(options.family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port
                                                 : reinterpret_cast<sockaddr_in *>(&address)->sin_port);
        server_ = std::thread([this] { Serve(); });
    }
    ~TcpTestPrinter() {
        Finish();
        if (listener_ >= 0) close(listener_);
    }
    TcpTestPrinter(const TcpTestPrinter &) = delete;
    TcpTestPrinter &operator=(const TcpTestPrinter &) = delete;

    bool ok() const { return listener_ >= 0; }
    int port() const { return port_; }
    std::string DeviceName() const {
        return std::string("LPT:tcp://") + (options_.family == AF_INET6 ? "[::1]" : "127.0.0.1") + ":" +
               std::to_string(port_);
    }

    // Waits until nothing has arrived for a while, stops serving and closes every connection;
    // returns the bytes of all connections in the order they came. The listener stays open.
    std::string Finish() {
        if (server_.joinable()) {
            size_t seen = SIZE_MAX;
            while (seen != total_.load()) {
                seen = total_.load();
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            stop_ = true;
            server_.join();
        }
        return received_;
    }
    // Connections accepted so far (a probe is one that sends nothing).
    int connections() const { return connections_.load(); }
    bool faultDone() const { return faultDone_.load(); }
    std::chrono::steady_clock::time_point faultAt() const { return faultAt_; }

private:
    void Serve() {
        std::vector<int> stalled;  // connections that stopped being read, closed at the end
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            ++connections_;
            if (ReadJob(connection)) {
                close(connection);
            } else {
                stalled.push_back(connection);
            }
        }
        for (int fd : stalled) close(fd);
    }

    // Reads one connection to its end or its fault; false when the connection is left unread.
    // The fault strikes only while the host is sending, never on a probe's empty connection.
    bool ReadJob(int connection) {
        size_t thisJob = 0;
        char buffer[4096];
        while (!stop_) {
            pollfd p{connection, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) continue;
            if (recv(connection, buffer, 1, MSG_PEEK) <= 0) return true;
            if (options_.fault != Fault::None && !faultDone_ && thisJob >= options_.afterBytes) {
                faultAt_ = std::chrono::steady_clock::now();
                faultDone_ = true;
                if (options_.fault == Fault::StopReading) return false;
                const linger reset{1, 0};
                setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                return true;
            }
            // Never more than the fault allows, so it strikes at exactly its byte.
            size_t want = sizeof buffer;
            if (options_.fault != Fault::None && !faultDone_) want = std::min(want, options_.afterBytes - thisJob);
            const ssize_t n = read(connection, buffer, want);
            if (n <= 0) return true;
            received_.append(buffer, static_cast<size_t>(n));
            thisJob += static_cast<size_t>(n);
            total_ += static_cast<size_t>(n);
        }
        return true;
    }

    Options options_;
    int listener_ = -1;
    int port_ = 0;
    std::string received_;  // written by the server thread only, read after it has stopped
    std::atomic<size_t> total_{0};
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> faultDone_{false};
    std::chrono::steady_clock::time_point faultAt_{};
    std::thread server_;
};

}  // namespace testsupport

#endif  // INVOICEPRINT_TESTS_SUPPORT_TCPTESTPRINTER_H
