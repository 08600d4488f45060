#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CupsAddress.h"

namespace invoiceprint {
namespace {

// With no further slash the text is a queue on the default server: the host stays empty and the
// port is 631, which also applies when a named host gives none. IPv6 hosts lose their brackets. A
// queue name of 127 bytes passes; 128 is refused below.
TEST(CupsAddressTest, ParsesQueueAndServer) {
    const std::string longest(127, 'q');
    const struct {
        std::string path;
        bool defaultServer;
        const char *host;
        uint16_t port;
        std::string queue;
    } cases[] = {
        {"cups://till", true, "", 631, "till"},
        {"cups://Front_Desk-2.a@b", true, "", 631, "Front_Desk-2.a@b"},
        {"cups://" + longest, true, "", 631, longest},
        {"cups://print-server/till", false, "print-server", 631, "till"},
        {"cups://192.168.1.5:1/till", false, "192.168.1.5", 1, "till"},
        {"cups://[::1]:65535/till", false, "::1", 65535, "till"},
        {"cups://[fd00::5]/kitchen", false, "fd00::5", 631, "kitchen"},
    };
    for (const auto &c : cases) {
        CupsAddress address;
        ASSERT_TRUE(ParseCupsAddress(c.path, &address)) << c.path;
        EXPECT_EQ(address.defaultServer, c.defaultServer) << c.path;
        EXPECT_EQ(address.host, c.host) << c.path;
        EXPECT_EQ(address.port, c.port) << c.path;
        EXPECT_EQ(address.queue, c.queue) << c.path;
    }
}

TEST(CupsAddressTest, RefusesMalformedAddresses) {
    std::vector<std::string> refused = {
        "cups://", "cups://host/", "cups:///till", "cups://host:0/till", "cups://host:65536/till",
        "cups://host:/till", "cups://[::1/till", "cups://::1/till", "cups://host/a/b", "cups://ho st/till",
        "cups://" + std::string(128, 'q'), "CUPS://till", "cups:/till", "ipp://host/till",
    };
    // Each byte the print server refuses in a queue's name, on its own.
    for (const char *bad : {" ", "\\", "#", "'", "\"", ",", "\x7F", "\x1B", "\t", "\xC7\xB0"}) {
        refused.push_back(std::string("cups://till") + bad + "x");
    }
    for (const std::string &path : refused) {
        CupsAddress address;
        // A refused address must leave the output as it was, which this preset name shows.
        address.queue = "untouched";
        EXPECT_FALSE(ParseCupsAddress(path, &address)) << path;
        EXPECT_EQ(address.queue, "untouched") << path;
    }
    // The bare scheme is enough here, although the parser refuses the same text for want of a
    // queue.
    EXPECT_TRUE(IsCupsDevicePath("cups://"));
    EXPECT_FALSE(IsCupsDevicePath("cups:/x"));
}

}  // namespace
}  // namespace invoiceprint
