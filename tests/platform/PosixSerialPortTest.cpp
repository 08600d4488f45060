// The POSIX serial port on real pseudo-terminals: the write time-out's share for every byte, and
// the exclusive hold that keeps other users' programs off the line.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/Env.h"
#include "support/PseudoTerminal.h"

namespace invoiceprint {
namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<SerialPort> OpenConfigured(const std::string &path) {
    std::unique_ptr<SerialPort> port;
    if (!Env::Default()->OpenSerialPort(path, &port).ok()) return nullptr;
    if (!port->Configure(SerialLineSettings{9600, ParityNone, 8, StopBitsOne, FlowNone}).ok()) return nullptr;
    return port;
}

// A printer that takes nothing for a second and then all of it: 400 bytes at 10 ms a byte plus
// 200 ms may take 4.2 s, so the write completes. Were the per-byte share lost, the write would
// give up after 200 ms. Both margins (3 s and 0.8 s) are far beyond a scheduler's delay.
TEST(PosixSerialPortTest, TheWriteTimeOutGrantsItsShareForEveryByte) {
    testsupport::PseudoTerminal line;
    std::unique_ptr<SerialPort> port = OpenConfigured(line.slavePath());
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->SetTimeouts(SerialTimeouts{0, 0, 0, 10, 200}).ok());
    line.Stop();
    std::thread printer([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        line.Resume();
    });
    const std::string bytes(400, 'W');
    uint32_t written = 0;
    const auto start = Clock::now();
    EXPECT_TRUE(port->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written).ok());
    const auto took = Clock::now() - start;
    printer.join();
    EXPECT_EQ(written, bytes.size());
    EXPECT_GE(took, std::chrono::milliseconds(900)) << "the write should have waited for the printer";

    // With the constant alone (no share a byte) the same stall ends the write short.
    ASSERT_TRUE(port->SetTimeouts(SerialTimeouts{0, 0, 0, 0, 200}).ok());
    line.ReadAvailable(0);
    line.Stop();
    EXPECT_TRUE(port->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written).ok());
    EXPECT_LT(written, bytes.size());
    line.Resume();
}

// Whether a user who is not root can open path read-write, as a second program on the machine
// would: a shell run as nobody tries it. -1 when no such user can be had here.
int OpenAsOtherUser(const std::string &path) {
    const std::string open = "exec 3<>'" + path + "'";
    std::string command;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) return -1;
        command = "/usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups /bin/sh -c \"" + open + "\" 2>/dev/null";
    } else {
        command = "/bin/sh -c \"" + open + "\" 2>/dev/null";
    }
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}

// The lock that keeps a second invoice program off the port is advisory; TIOCEXCL keeps off any
// other program of a user who is not root, and goes with the port.
TEST(PosixSerialPortTest, AnOpenPortKeepsOtherUsersProgramsOut) {
    testsupport::PseudoTerminal line;
    ASSERT_EQ(chmod(line.slavePath().c_str(), 0666), 0);
    const int before = OpenAsOtherUser(line.slavePath());
    if (before < 0) GTEST_SKIP() << "setpriv is missing: no unprivileged user to try the port as";
    ASSERT_EQ(before, 1) << "an unprivileged user could not open the free line at all";
    {
        std::unique_ptr<SerialPort> port = OpenConfigured(line.slavePath());
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(OpenAsOtherUser(line.slavePath()), 0);
    }
    EXPECT_EQ(OpenAsOtherUser(line.slavePath()), 1) << "the port was closed, so the line is free again";
}

}  // namespace
}  // namespace invoiceprint
