#include <gtest/gtest.h>

#include "platform/TcpAddress.h"

namespace invoiceprint {
namespace {

TEST(TcpAddressTest, ParsesHostAndPort) {
    const struct {
        const char *path;
        const char *host;
        uint16_t port;
        bool bracketed;
    } cases[] = {
        {"tcp://192.168.1.87", "192.168.1.87", 9100, false},
        {"tcp://192.168.1.87:9101", "192.168.1.87", 9101, false},
        {"tcp://[::1]", "::1", 9100, true},
        {"tcp://[fe80::1%eth0]:1", "fe80::1%eth0", 1, true},
        {"tcp://printer-2.shop.example:65535", "printer-2.shop.example", 65535, false},
        {"tcp://till_printer", "till_printer", 9100, false},
        {"tcp://localhost:09100", "localhost", 9100, false},
    };
    for (const auto &c : cases) {
        TcpAddress address;
        ASSERT_TRUE(ParseTcpAddress(c.path, &address)) << c.path;
        EXPECT_EQ(address.host, c.host) << c.path;
        EXPECT_EQ(address.port, c.port) << c.path;
        EXPECT_EQ(address.bracketed, c.bracketed) << c.path;
    }
}

TEST(TcpAddressTest, RefusesMalformedAddresses) {
    const char *refused[] = {
        "tcp://",              "tcp://:9100",          "tcp://host:",       "tcp://host:0",
        "tcp://host:65536",    "tcp://host:123456",    "tcp://host:-1",     "tcp://host:91x",
        "tcp://::1",           "tcp://[::1",           "tcp://[]:9100",     "tcp://[::1]9100",
        "tcp://[::1]:",        "tcp://host/queue",     "tcp://user@host",   "tcp://ho st",
        "tcp://host?x",        "tcp://[::1/]",         "TCP://host",        "udp://host",
        "tcp:/host",           "tcp://host:9100:1",
    };
    for (const char *path : refused) {
        TcpAddress address;
        address.host = "untouched";
        EXPECT_FALSE(ParseTcpAddress(path, &address)) << path;
        EXPECT_EQ(address.host, "untouched") << path;
    }
    EXPECT_TRUE(IsTcpDevicePath("tcp://"));
    EXPECT_FALSE(IsTcpDevicePath("tcp:/x"));
    EXPECT_FALSE(IsTcpDevicePath("/var/tmp/tcp://x"));
}

}  // namespace
}  // namespace invoiceprint
