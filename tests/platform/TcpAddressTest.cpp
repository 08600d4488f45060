#include <gtest/gtest.h>

#include "platform/TcpAddress.h"

namespace invoiceprint {
namespace {

TEST(TcpAddressTest, ParsesHostAndPort) {
    // A path without a port gets 9100. The host is stored without its brackets, so bracketed is
    // the only trace that it was written as an IPv6 address. "09100" is read as decimal 9100, not
    // as octal.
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

// The one reading of HOST[:PORT] that device names and the tool's --listen share: the parts as
// written, and what cannot be taken apart.
TEST(TcpAddressTest, SplitsHostAndPortAsWritten) {
    // hasPort tells "host:" from "host", as port is empty for both. After a closing bracket and
    // colon the rest is handed on whole, so "80:90" is left for the port check to refuse. "::1:80"
    // does not split, since its last group could be a port or part of the address.
    const struct {
        const char *text;
        bool splits;
        const char *host;
        const char *port;
        bool bracketed;
        bool hasPort;
    } cases[] = {
        {"127.0.0.1:0", true, "127.0.0.1", "0", false, true},
        {"printer", true, "printer", "", false, false},
        {"host:", true, "host", "", false, true},
        {":80", true, "", "80", false, true},
        {"[::1]:8080", true, "::1", "8080", true, true},
        {"[::1]", true, "::1", "", true, false},
        {"[::1]:", true, "::1", "", true, true},
        {"[]:80", true, "", "80", true, true},
        {"[::1]:80:90", true, "::1", "80:90", true, true},
        {"::1:80", false, "", "", false, false},
        {"a:b:c", false, "", "", false, false},
        {"[::1", false, "", "", false, false},
        {"[::1]80", false, "", "", false, false},
    };
    for (const auto &c : cases) {
        HostPortText parts;
        parts.host = "untouched";
        ASSERT_EQ(SplitHostAndPort(c.text, &parts), c.splits) << c.text;
        // In a refused row the other columns are fillers, so only the marker is compared.
        if (!c.splits) {
            EXPECT_EQ(parts.host, "untouched") << c.text;
            continue;
        }
        EXPECT_EQ(parts.host, c.host) << c.text;
        EXPECT_EQ(parts.port, c.port) << c.text;
        EXPECT_EQ(parts.bracketed, c.bracketed) << c.text;
        EXPECT_EQ(parts.hasPort, c.hasPort) << c.text;
    }
}

// Both ends of the port's range, with and without a listener's 0.
TEST(TcpAddressTest, PortNumbersWithinTheirRange) {
    // At most five digits are taken: "00080" gives 80, while "000080" is refused for its length
    // despite the same value. A sign or leading space, which strtol would accept, is refused as
    // well.
    const struct {
        const char *digits;
        bool zeroAllowed;
        bool parses;
        uint16_t port;
    } cases[] = {
        {"0", true, true, 0},          {"0", false, false, 0},      {"1", false, true, 1},
        {"65535", false, true, 65535}, {"65536", true, false, 0},   {"00080", false, true, 80},
        {"000080", true, false, 0},    {"+80", true, false, 0},     {" 80", true, false, 0},
        {"-0", true, false, 0},        {"", true, false, 0},        {"8o", true, false, 0},
    };
    for (const auto &c : cases) {
        // No row expects port 7, so finding it afterwards shows that a refusal wrote nothing.
        uint16_t port = 7;
        ASSERT_EQ(ParsePortNumber(c.digits, c.zeroAllowed, &port), c.parses) << c.digits << " " << c.zeroAllowed;
        EXPECT_EQ(port, c.parses ? c.port : 7) << c.digits;
    }
}

}  // namespace
}  // namespace invoiceprint
