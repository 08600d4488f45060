#include <gtest/gtest.h>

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
        const PlatformError error = ConnectTcp(address, 1, &fd).error;
        EXPECT_TRUE(error == PlatformError::TimedOut || error == PlatformError::NotFound)
            << static_cast<int>(error);
        EXPECT_FALSE(fd.Valid());
    }
}

TEST(PosixTcpStreamTest, BracketedHostMustBeAnIpv6Address) {
    TcpAddress address;
    ASSERT_TRUE(ParseTcpAddress("tcp://[printer]:9100", &address));
    UniqueFd fd;
    EXPECT_EQ(ConnectTcp(address, 1000, &fd).error, PlatformError::InvalidArgument);
}

}  // namespace
}  // namespace invoiceprint
