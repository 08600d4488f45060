/*
 * Runs the serial channel against a pseudo-terminal: the channel opens the slave path as its port,
 * while the test holds the other end to read what arrives, inspect the line settings or make the
 * device vanish. Failures are checked as error codes in the returned status, mostly through
 * Refusal, and IsOpen tells what state a failed open left behind. Each test makes its own channels
 * and terminal, so none depends on another's order.
 */
#include "engine/SerialChannel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/PseudoTerminal.h"

namespace invoiceprint {
namespace {

using testsupport::PseudoTerminal;

// Runs call and returns the error of the status it gave; fails the test when it succeeded.
template <typename Call>
PlatformError Refusal(Call call) {
    // The checks here do not end the test, so after an unexpected success the caller still
    // compares the error it gets back.
    const PlatformStatus status = call();
    EXPECT_FALSE(status.ok()) << "no refusal";
    return status.error;
}

PlatformStatus OpenPrinterLine(CSerialChannel &channel, const std::string &path) {
    return channel.Open(path, 9600, ParityNone, 8, StopBitsOne, FlowNone);
}

// A short write still counts as ok, so the status alone does not show that everything went out.
// Callers have to compare the count.
uint32_t Written(CSerialChannel &channel, const void *data, uint32_t count) {
    uint32_t written = 0;
    EXPECT_TRUE(channel.Write(data, count, &written).ok());
    return written;
}

TEST(SerialChannelTest, MissingPortRaisesTheSystemCodeAndStaysClosed) {
    CSerialChannel channel;
    EXPECT_EQ(PlatformError::NotFound, Refusal([&] { return OpenPrinterLine(channel, "/dev/no-such-tty"); }));
    EXPECT_FALSE(channel.IsOpen());
    // A name that maps to no device resolves to no path.
    EXPECT_EQ(PlatformError::NotFound, Refusal([&] { return OpenPrinterLine(channel, ResolveDeviceName("COMX").path); }));
    EXPECT_FALSE(channel.IsOpen());
}

TEST(SerialChannelTest, PortHeldElsewhereIsRefused) {
    PseudoTerminal pty;
    CSerialChannel holder, other;
    ASSERT_TRUE(OpenPrinterLine(holder, pty.slavePath()).ok());
    EXPECT_EQ(PlatformError::Busy, Refusal([&] { return OpenPrinterLine(other, pty.slavePath()); }));
    EXPECT_FALSE(other.IsOpen());

    holder.Close();
    holder.Close();  // closing a closed channel does nothing
    // Opening the same path again shows that Close gave up the hold on the port, not just the
    // holder's own state.
    EXPECT_TRUE(OpenPrinterLine(other, pty.slavePath()).ok());
    EXPECT_TRUE(other.IsOpen());
}

TEST(SerialChannelTest, ClosedChannelRefusesEveryTransfer) {
    CSerialChannel channel;
    const PlatformError notOpen = PlatformError::NotOpen;
    // Starts at 7 so that the check for 0 proves that a refused Write resets the count.
    uint32_t written = 7;
    EXPECT_EQ(notOpen, Refusal([&] { return channel.Write("x", 1, &written); }));
    EXPECT_EQ(0u, written);
    EXPECT_EQ(notOpen, Refusal([&] { return channel.Flush(); }));
    EXPECT_EQ(notOpen, Refusal([&] { return channel.ClearReceiveBuffer(); }));
    EXPECT_EQ(notOpen, Refusal([&] { return channel.ClearTransmitBuffer(); }));
    EXPECT_EQ(notOpen, Refusal([&] { return channel.SetTimeouts({0, 0, 0, 0, 100}); }));
}

TEST(SerialChannelTest, SoftwareFlowControlSetsXonXoffCharacters) {
    PseudoTerminal pty;
    CSerialChannel channel;
    ASSERT_TRUE(channel.Open(pty.slavePath(), 9600, ParityNone, 8, StopBitsOne, FlowXonXoff).ok());
    termios t = pty.Settings();
    // Both bits must be set: IXON lets the printer pause our output, IXOFF lets our side pause its
    // input.
    EXPECT_EQ(IXON | IXOFF, t.c_iflag & (IXON | IXOFF));
    EXPECT_EQ(0x11, t.c_cc[VSTART]);
    EXPECT_EQ(0x13, t.c_cc[VSTOP]);
}

TEST(SerialChannelTest, RefusedSettingsLeaveThePortOpen) {
    PseudoTerminal pty;
    CSerialChannel channel;
    EXPECT_EQ(PlatformError::InvalidArgument,
              Refusal([&] { return channel.Open(pty.slavePath(), 9600, ParityNone, 8, StopBitsOne, FlowDsrRts); }));
    // Unlike a missing port, a refused setting leaves the channel open, so a failed Open does not
    // by itself mean that it is closed.
    EXPECT_TRUE(channel.IsOpen());
}

TEST(SerialChannelTest, WriteToAStoppedReaderComesBackShortThenFailsWhenTheDeviceVanishes) {
    PseudoTerminal pty;
    CSerialChannel channel;
    ASSERT_TRUE(OpenPrinterLine(channel, pty.slavePath()).ok());
    // The write below can never finish, as nobody drains the line, so it needs a time limit to
    // return.
    ASSERT_TRUE(channel.SetTimeouts({0, 0, 0, 0, 300}).ok());

    // Nobody reads the master: the line takes some kilobytes and then stalls.
    std::vector<char> data(64 * 1024, 'A');
    uint32_t written = Written(channel, data.data(), static_cast<uint32_t>(data.size()));
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, data.size());

    pty.CloseMaster();
    EXPECT_EQ(PlatformError::DeviceGone, Refusal([&] { return channel.Write(data.data(), 16, &written); }));
}

TEST(SerialChannelTest, WrittenBytesArriveAfterFlush) {
    PseudoTerminal pty;
    CSerialChannel channel;
    ASSERT_TRUE(OpenPrinterLine(channel, pty.slavePath()).ok());
    ASSERT_TRUE(channel.SetTimeouts({100, 60000, 10000, 10, 5000}).ok());
    // Both buffers are cleared before the write; clearing the transmit side afterwards could
    // discard the bytes under test.
    ASSERT_TRUE(channel.ClearReceiveBuffer().ok());
    ASSERT_TRUE(channel.ClearTransmitBuffer().ok());
    ASSERT_EQ(4u, Written(channel, "\x1B@\r\n", 4));
    ASSERT_TRUE(channel.Flush().ok());
    // The line end must arrive unchanged: a terminal that translates newlines on output would turn
    // the \n into \r\n and add a byte.
    EXPECT_EQ("\x1B@\r\n", pty.ReadAvailable());
}

}  // namespace
}  // namespace invoiceprint
