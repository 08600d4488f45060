/*
 * Drives CSerialChannel over pseudo-terminals, then checks CVarnelSerialException by itself.
 * Channel failures come as exceptions carrying an errno value, and RaisedCode turns them into a
 * number the tests can compare. A channel starts closed, must be opened before it can transfer,
 * and may be closed twice; the tests use the terminal's other end to see which settings and bytes
 * got through. The exception tests cover its class chain and how its message is fitted into a
 * caller's buffer.
 */
#include "device/SerialChannel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "device/SerialException.h"
#include "support/PseudoTerminal.h"

namespace invoiceprint {
namespace {

using testsupport::PseudoTerminal;

// Runs call and returns the error code of the CVarnelSerialException it raised; fails the test
// when it raised nothing.
template <typename Call>
uint32_t RaisedCode(Call call) {
    try {
        call();
    } catch (const CVarnelSerialException &e) {
        return e.errorCode();
    }
    // ADD_FAILURE lets the test go on, so a value is still needed; 0 equals none of the errno
    // codes compared here.
    ADD_FAILURE() << "no CVarnelSerialException";
    return 0;
}

void OpenPrinterLine(CSerialChannel &channel, const std::string &name) {
    channel.Open(name, 9600, ParityNone, 8, StopBitsOne, FlowNone);
}

TEST(SerialChannelTest, MissingPortRaisesTheSystemCodeAndStaysClosed) {
    CSerialChannel channel;
    EXPECT_EQ(static_cast<uint32_t>(ENOENT), RaisedCode([&] { OpenPrinterLine(channel, "COM:/dev/no-such-tty"); }));
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_EQ(static_cast<uint32_t>(ENOENT), RaisedCode([&] { OpenPrinterLine(channel, "COMX"); }));
    EXPECT_FALSE(channel.IsOpen());
}

TEST(SerialChannelTest, PortHeldElsewhereIsRefused) {
    PseudoTerminal pty;
    CSerialChannel holder, other;
    OpenPrinterLine(holder, pty.deviceName());
    EXPECT_EQ(static_cast<uint32_t>(EBUSY), RaisedCode([&] { OpenPrinterLine(other, pty.deviceName()); }));
    EXPECT_FALSE(other.IsOpen());

    holder.Close();
    holder.Close();  // closing a closed channel does nothing
    OpenPrinterLine(other, pty.deviceName());
    EXPECT_TRUE(other.IsOpen());
}

TEST(SerialChannelTest, ClosedChannelRefusesEveryTransfer) {
    CSerialChannel channel;
    const uint32_t ebadf = EBADF;
    EXPECT_EQ(ebadf, RaisedCode([&] { channel.Write("x", 1); }));
    EXPECT_EQ(ebadf, RaisedCode([&] { channel.Flush(); }));
    EXPECT_EQ(ebadf, RaisedCode([&] { channel.ClearReceiveBuffer(); }));
    EXPECT_EQ(ebadf, RaisedCode([&] { channel.ClearTransmitBuffer(); }));
    EXPECT_EQ(ebadf, RaisedCode([&] { channel.SetTimeouts({0, 0, 0, 0, 100}); }));
}

TEST(SerialChannelTest, SoftwareFlowControlSetsXonXoffCharacters) {
    PseudoTerminal pty;
    CSerialChannel channel;
    channel.Open(pty.deviceName(), 9600, ParityNone, 8, StopBitsOne, FlowXonXoff);
    termios t = pty.Settings();
    EXPECT_EQ(IXON | IXOFF, t.c_iflag & (IXON | IXOFF));
    EXPECT_EQ(0x11, t.c_cc[VSTART]);
    EXPECT_EQ(0x13, t.c_cc[VSTOP]);
}

TEST(SerialChannelTest, RefusedSettingsLeaveThePortOpen) {
    PseudoTerminal pty;
    CSerialChannel channel;
    EXPECT_EQ(static_cast<uint32_t>(EINVAL),
              RaisedCode([&] { channel.Open(pty.deviceName(), 9600, ParityNone, 8, StopBitsOne, FlowDsrRts); }));
    // Unlike a missing port, refused settings raise after the port was opened, so an exception
    // from Open does not mean the channel is closed.
    EXPECT_TRUE(channel.IsOpen());
}

TEST(SerialChannelTest, WriteToAStoppedReaderComesBackShortThenFailsWhenTheDeviceVanishes) {
    PseudoTerminal pty;
    CSerialChannel channel;
    OpenPrinterLine(channel, pty.deviceName());
    channel.SetTimeouts({0, 0, 0, 0, 300});

    // Nobody reads the master: the line takes some kilobytes and then stalls.
    std::vector<char> data(64 * 1024, 'A');
    // A stall is reported by the count, not by an exception: somewhere from 1 to 65535 of the
    // 65536 bytes.
    uint32_t written = channel.Write(data.data(), static_cast<uint32_t>(data.size()));
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, data.size());

    pty.CloseMaster();
    EXPECT_EQ(static_cast<uint32_t>(EIO), RaisedCode([&] { channel.Write(data.data(), 16); }));
}

TEST(SerialChannelTest, WrittenBytesArriveAfterFlush) {
    PseudoTerminal pty;
    CSerialChannel channel;
    OpenPrinterLine(channel, pty.deviceName());
    channel.SetTimeouts({100, 60000, 10000, 10, 5000});
    // Clearing has to come before the write, since discarding the transmit buffer afterwards could
    // drop bytes still queued.
    channel.ClearReceiveBuffer();
    channel.ClearTransmitBuffer();
    ASSERT_EQ(4u, channel.Write("\x1B@\r\n", 4));
    channel.Flush();
    // The LF arriving alone after the CR shows that output translation is off; turning LF into CR
    // LF would make five bytes.
    EXPECT_EQ("\x1B@\r\n", pty.ReadAvailable());
}

TEST(SerialExceptionTest, CarriesItsClassAndCode) {
    CVarnelSerialException e(ENOENT);
    EXPECT_STREQ("CVarnelSerialException", e.GetRuntimeClass()->className);
    EXPECT_TRUE(e.IsKindOf(&CPlatformException::classCPlatformException));
    EXPECT_TRUE(e.IsKindOf(&CPlatformObject::classCPlatformObject));
    EXPECT_FALSE(CPlatformException().IsKindOf(&CVarnelSerialException::classCVarnelSerialException));
    EXPECT_EQ(static_cast<uint32_t>(ENOENT), e.errorCode());
    CArchive archive;
    e.Serialize(archive);
    EXPECT_TRUE(archive.bytes.empty());
}

TEST(SerialExceptionTest, GetErrorMessageKeepsWithinTheBuffer) {
    const std::string full = "No such file or directory";
    CVarnelSerialException e(ENOENT);
    // At most size - 2 characters of text are kept: size 5 gives "No ", and the 25-character
    // message needs 27, with 26 losing its last letter. Sizes 1 and 2 leave an empty string but
    // still return 1.
    struct Case {
        uint32_t size;
        int result;
        std::string text;
    } cases[] = {
        {1, 1, ""},
        {2, 1, ""},
        {5, 1, "No "},
        {static_cast<uint32_t>(full.size()) + 1, 1, full.substr(0, full.size() - 1)},
        {static_cast<uint32_t>(full.size()) + 2, 1, full},
        {200, 1, full},
    };
    for (const Case &c : cases) {
        std::vector<char> buffer(c.size + 4, '#');
        // Starts nonzero so that the check for 0 proves the call wrote it.
        uint32_t help = 77;
        EXPECT_EQ(c.result, e.GetErrorMessage(buffer.data(), c.size, &help)) << "size " << c.size;
        EXPECT_EQ(c.text, std::string(buffer.data())) << "size " << c.size;
        EXPECT_EQ('\0', buffer[c.size - 1]) << "size " << c.size;
        EXPECT_EQ("####", std::string(buffer.data() + c.size, 4)) << "written past the buffer, size " << c.size;
        EXPECT_EQ(0u, help);
    }

    char untouched[4] = "abc";
    uint32_t help = 77;
    // With no room to write, the call returns 0 and leaves the buffer alone; a null help pointer,
    // though, is accepted.
    EXPECT_EQ(0, e.GetErrorMessage(nullptr, 10, &help));
    EXPECT_EQ(0, e.GetErrorMessage(untouched, 0, &help));
    EXPECT_STREQ("abc", untouched);
    EXPECT_EQ(1, e.GetErrorMessage(untouched, sizeof untouched, nullptr));

    char buffer[16] = "abc";
    // A code with no system message also returns 0, but empties the buffer, so the earlier text
    // does not survive.
    EXPECT_EQ(0, CVarnelSerialException(100000).GetErrorMessage(buffer, sizeof buffer, &help));
    EXPECT_STREQ("", buffer);
}

}  // namespace
}  // namespace invoiceprint
