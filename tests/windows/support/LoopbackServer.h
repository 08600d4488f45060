// A network printer's listener for the Windows tests: Winsock on 127.0.0.1 at a port the system
// chose, and a thread that accepts one connection after another and hands each to serve, which
// reads it to its end; the connection is closed when serve returns. Destroying the server closes
// the listener, which ends the accept, and waits for the thread: a class that serves through it
// holds it as its last member, so that what serve touches outlives the thread.
#ifndef INVOICEPRINT_TESTS_WINDOWS_SUPPORT_LOOPBACKSERVER_H
#define INVOICEPRINT_TESTS_WINDOWS_SUPPORT_LOOPBACKSERVER_H

#include <winsock2.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace testsupport {

class LoopbackServer {
public:
    explicit LoopbackServer(std::function<void(SOCKET)> serve) : serve_(std::move(serve)) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;  // the system's free port
        bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        int length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listener_, 4);
        thread_ = std::thread([this] {
            for (;;) {
                const SOCKET client = accept(listener_, nullptr, nullptr);
                if (client == INVALID_SOCKET) return;
                serve_(client);
                closesocket(client);
            }
        });
    }
    ~LoopbackServer() {
        closesocket(listener_);
        thread_.join();
        WSACleanup();
    }
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    std::string Device() const { return "LPT:tcp://127.0.0.1:" + std::to_string(port_); }

private:
    std::function<void(SOCKET)> serve_;
    SOCKET listener_ = INVALID_SOCKET;
    unsigned short port_ = 0;
    std::thread thread_;
};

}  // namespace testsupport

#endif  // INVOICEPRINT_TESTS_WINDOWS_SUPPORT_LOOPBACKSERVER_H
