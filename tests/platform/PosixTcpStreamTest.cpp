#include <gtest/gtest.h>

#include <cerrno>

#include "platform/posix/PosixTcpStream.h"

namespace invoiceprint {
namespace {

// A lookup that outlives its bound is given up at the bound, its thread left to finish alone
// (with a bound of 1 ms the resolver rarely answers first; when it does, the name's failure is
// the answer). Either way the connect fails and returns.
TEST(PosixTcpStreamTest, NameLookupIsGivenUpAtItsBound) {
    TcpAddress address;
    ASSERT_TRUE(ParseTcpAddress("tcp://printer.invalid", &address));
    for (int i = 0; i < 3; ++i) {
        UniqueFd fd;
        const uint32_t error = ConnectTcp(address, 1, &fd);
        EXPECT_TRUE(error == ETIMEDOUT || error == EHOSTUNREACH) << error;
        EXPECT_FALSE(fd.Valid());
    }
}

TEST(PosixTcpStreamTest, BracketedHostMustBeAnIpv6Address) {
    TcpAddress address;
    ASSERT_TRUE(ParseTcpAddress("tcp://[printer]:9100", &address));
    UniqueFd fd;
    EXPECT_EQ(ConnectTcp(address, 1000, &fd), static_cast<uint32_t>(EINVAL));
}

}  // namespace
}  // namespace invoiceprint
