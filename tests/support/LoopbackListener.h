// A TCP listener on 127.0.0.1 at an ephemeral port, for tests that play a network printer.
#ifndef INVOICEPRINT_TESTS_SUPPORT_LOOPBACKLISTENER_H
#define INVOICEPRINT_TESTS_SUPPORT_LOOPBACKLISTENER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

// The listening socket, with its port in *port; -1 when none can be had. backlog as listen's.
inline int LoopbackListener(int backlog, int *port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

}  // namespace testsupport

#endif  // INVOICEPRINT_TESTS_SUPPORT_LOOPBACKLISTENER_H
