/*
 * Drives CBillPrinter through opening, sending, probing and closing, with pseudo-terminals
 * standing in for serial ports and temporary files for LPT streams. Where the order of device
 * calls matters, the printer is given a RecordingEnv, which logs each call and can inject faults
 * or short writes; elsewhere the effect is read back from the device itself. Results are ints, 1
 * for success and 0 for failure. A send needs an open device, and a test that checks a send's
 * calls clears the log after opening, so that the open's own calls don't count.
 */
#include "engine/BillPrinter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "support/RecordingEnv.h"
#include "support/JobFixtures.h"
#include "support/PseudoTerminal.h"

namespace invoiceprint {
namespace {

using jobfixtures::ReadFile;
using jobfixtures::TempDir;
using testing::ElementsAre;
using testsupport::PseudoTerminal;

// Prefix matching is case-sensitive and starts at the first character, so "com1" and " COM1" both
// fail. The name is stored before the outcome is known, while the kind stays DeviceNone; a stored
// name is therefore no sign of an open device.
TEST(BillPrinterDeviceTest, NamesWithoutAnExactPrefixAreRefusedButStored) {
    RecordingEnv env;
    CBillPrinter printer(&env);
    EXPECT_EQ(0, printer.IsOpen());
    for (const char *name : {"", "com1", "Com1", "lpt1", "/dev/COM1", " COM1", "PRN"}) {
        EXPECT_EQ(0, printer.OpenDevice(name)) << name;
        EXPECT_EQ(name, printer.OpenedDeviceName());
        EXPECT_EQ(DeviceNone, printer.OpenedDeviceKind()) << name;
    }
    EXPECT_TRUE(env.calls().empty()) << "a refused name reaches no device";
}

TEST(BillPrinterDeviceTest, SerialOpenConfiguresThePrinterLine) {
    PseudoTerminal pty;
    RecordingEnv env;
    CBillPrinter printer(&env);
    ASSERT_EQ(1, printer.OpenDevice(pty.deviceName()));
    EXPECT_EQ(1, printer.IsOpen());
    EXPECT_EQ(DeviceSerial, printer.OpenedDeviceKind());

    // The order is part of the check: the line is configured and given its timeouts before both
    // buffers are cleared, so the port starts empty under the new settings.
    EXPECT_THAT(env.calls(), ElementsAre("OpenSerialPort", "Serial.Configure", "Serial.SetTimeouts",
                                         "Serial.ClearReceiveBuffer", "Serial.ClearTransmitBuffer"));
    const SerialLineSettings &s = env.lastLineSettings();
    EXPECT_EQ(9600u, s.baudRate);
    EXPECT_EQ(ParityNone, s.parity);
    EXPECT_EQ(8, s.dataBits);
    EXPECT_EQ(StopBitsOne, s.stopBits);
    EXPECT_EQ(FlowNone, s.flowControl);
    const SerialTimeouts &t = env.lastTimeouts();
    EXPECT_EQ(100u, t.ReadIntervalTimeout);
    EXPECT_EQ(60000u, t.ReadTotalTimeoutMultiplier);
    EXPECT_EQ(10000u, t.ReadTotalTimeoutConstant);
    // The write allowance grows with the length: a 3-byte send gets 3 * 10 + 5000 = 5030 ms.
    EXPECT_EQ(10u, t.WriteTotalTimeoutMultiplier);
    EXPECT_EQ(5000u, t.WriteTotalTimeoutConstant);

    // What the driver holds (a pseudo-terminal forces CS8 and no parity, so those two are
    // checked by the settings table instead).
    termios line = pty.Settings();
    EXPECT_EQ(B9600, cfgetospeed(&line));
    // A clear CSTOPB means one stop bit, and a clear CRTSCTS means no hardware flow control.
    EXPECT_EQ(0u, line.c_cflag & (CSTOPB | CRTSCTS));
    // CLOCAL makes the line ignore modem status, so a cable without carrier detect still works;
    // CREAD enables the receiver.
    EXPECT_EQ(CLOCAL | CREAD, line.c_cflag & (CLOCAL | CREAD));
    EXPECT_EQ(0u, line.c_iflag & (IXON | IXOFF));
    EXPECT_EQ(0u, line.c_oflag & OPOST) << "bytes go out untranslated";
    // ICANON would hold input back until a line end, and ECHO would send the printer's own replies
    // back to it.
    EXPECT_EQ(0u, line.c_lflag & (ICANON | ECHO));
}

TEST(BillPrinterDeviceTest, SendBytesClearsThenWritesAndDrains) {
    PseudoTerminal pty;
    RecordingEnv env;
    CBillPrinter printer(&env);
    ASSERT_EQ(1, printer.OpenDevice(pty.deviceName()));
    env.ClearRecords();

    // The literal is split because 'd' is a hex digit: "\x1Bd" would be read as one escape. The
    // three bytes are 1B 64 05.
    ASSERT_EQ(1, printer.SendBytes("\x1B" "d\x05", 3));
    EXPECT_THAT(env.calls(), ElementsAre("Serial.ClearReceiveBuffer", "Serial.ClearTransmitBuffer", "Serial.Write",
                                         "Serial.Drain"));
    EXPECT_EQ("\x1B" "d\x05", pty.ReadAvailable());
}

// A serial open always moves to the newly named port, unlike a stream open, which keeps the stream
// it already has.
TEST(BillPrinterDeviceTest, ReopeningTheSerialPortReplacesTheOpenOne) {
    PseudoTerminal first, second;
    CBillPrinter printer;
    ASSERT_EQ(1, printer.OpenDevice(first.deviceName()));
    ASSERT_EQ(1, printer.OpenDevice(second.deviceName()));
    ASSERT_EQ(1, printer.SendBytes("B", 1));
    EXPECT_EQ("B", second.ReadAvailable());

    // The first line was let go.
    CBillPrinter other;
    // This open would return 0 if the first printer still held the line, since a held port refuses
    // a second open.
    EXPECT_EQ(1, other.OpenDevice(first.deviceName()));
}

TEST(BillPrinterDeviceTest, CloseKeepsTheKindAndForgetsTheName) {
    PseudoTerminal pty;
    CBillPrinter printer;
    ASSERT_EQ(1, printer.OpenDevice(pty.deviceName()));
    printer.CloseDevice();
    EXPECT_EQ(0, printer.IsOpen());
    EXPECT_EQ(DeviceSerial, printer.OpenedDeviceKind());
    EXPECT_EQ("", printer.OpenedDeviceName());
    // The probe works from the stored name, so the kind that survives the close is not enough for
    // it.
    EXPECT_EQ(0, printer.ProbeDevice()) << "with the name gone there is nothing to probe";
    EXPECT_EQ(0, printer.SendBytes("x", 1));
    printer.CloseDevice();  // a second close does nothing
}

TEST(BillPrinterDeviceTest, ProbeFailsWhileTheEngineHoldsThePortAndSucceedsAfterItCloses) {
    PseudoTerminal pty;
    CBillPrinter holder, prober;
    ASSERT_EQ(1, holder.OpenDevice(pty.deviceName()));
    EXPECT_EQ(0, holder.ProbeDevice()) << "the engine's own port is held, even for root";

    EXPECT_EQ(0, prober.OpenDevice(pty.deviceName()));
    EXPECT_EQ(0, prober.IsOpen());
    // The refused open still leaves its name behind, and that is what lets this printer probe the
    // port below without another open.
    EXPECT_EQ(pty.deviceName(), prober.OpenedDeviceName());
    EXPECT_EQ(0, prober.ProbeDevice());

    holder.CloseDevice();
    EXPECT_EQ(1, prober.ProbeDevice());
    // The successful probe must not keep the port, or this open would find it held.
    EXPECT_EQ(1, prober.OpenDevice(pty.deviceName()));
}

// The name rules are the mapping's own tests; here each way the engine refuses a name: no
// prefix it knows, a serial or stream name the mapping refuses, a device that does not exist.
TEST(BillPrinterDeviceTest, RefusedOrMissingDevicesDoNotOpen) {
    TempDir dir;
    for (const std::string &name : {std::string("com1"), std::string("xLPT1"), std::string("COM0"), std::string("LPT0"),
                                    std::string("COM:/dev/no-such-tty"), "LPT:" + dir.File("missing.prn")}) {
        // A new printer for each name keeps a stored name or kind from one case out of the next.
        CBillPrinter printer;
        EXPECT_EQ(0, printer.OpenDevice(name)) << name;
        EXPECT_EQ(0, printer.IsOpen()) << name;
    }
}

// A printer that stops taking data, and one that vanishes while the send waits for it: the send
// ends with 0 after clearing the driver's buffers and one write, and nothing is cleared after it.
TEST(BillPrinterDeviceTest, StalledOrVanishingPrinterFailsTheSend) {
    for (const bool vanishes : {false, true}) {
        SCOPED_TRACE(vanishes ? "vanishes" : "stalled");
        PseudoTerminal pty;
        RecordingEnv env;
        CBillPrinter printer(&env);
        ASSERT_EQ(1, printer.OpenDevice(pty.deviceName()));
        // Stopped after the open, so that the failure falls in the send and not in the line setup.
        pty.Stop();
        env.ClearRecords();
        // The send waits up to six seconds (100 bytes at 10 ms each plus 5000 ms); the printer
        // vanishes during the wait, or before it when the thread runs early, which fails the same.
        std::thread unplug([&] {
            if (!vanishes) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            pty.CloseMaster();
        });
        std::string bytes(100, 'Z');
        EXPECT_EQ(0, printer.SendBytes(bytes.data(), static_cast<int>(bytes.size())));
        // The thread uses pty by reference, so it must end before pty goes out of scope. It is
        // started in both cases, which lets the join be unconditional.
        unplug.join();
        // Serial.Drain is absent because a failed write ends the send before the drain is reached.
        EXPECT_THAT(env.calls(), ElementsAre("Serial.ClearReceiveBuffer", "Serial.ClearTransmitBuffer", "Serial.Write"));
        if (vanishes) {
            EXPECT_EQ(0, printer.SendBytes("x", 1)) << "the device stays gone";
            printer.CloseDevice();
            EXPECT_EQ(0, printer.IsOpen());
        } else {
            EXPECT_EQ(1, printer.IsOpen()) << "a failed send leaves the port open";
        }
    }
}

TEST(BillPrinterDeviceTest, RefusedChannelCallEndsTheSendWithZero) {
    PseudoTerminal pty;
    RecordingEnv env;
    CBillPrinter printer(&env);
    ASSERT_EQ(1, printer.OpenDevice(pty.deviceName()));
    // One fault is active at a time and is lifted before the next, so each 0 is owed to the call
    // named. The port stays open throughout, without a reopen.
    for (EnvCall call : {EnvCall::SerialClearReceiveBuffer, EnvCall::SerialWrite, EnvCall::SerialDrain}) {
        env.InjectFault(call, PlatformError::DeviceGone);
        EXPECT_EQ(0, printer.SendBytes("x", 1)) << CallName(call);
        env.InjectFault(call, PlatformError::None);
    }
    // The channel takes 2 of the 3 bytes. A partial write counts as failure, even though the
    // channel itself reported no fault.
    env.LimitWrites(2);
    EXPECT_EQ(0, printer.SendBytes("abc", 3));
    env.LimitWrites(UINT32_MAX);
    EXPECT_EQ(1, printer.SendBytes("abc", 3));
}

TEST(BillPrinterDeviceTest, StreamIsProbedOnceThenOpenedTruncatedAndKept) {
    TempDir dir;
    // The old content makes truncation visible: the file must read as empty right after the open,
    // before anything is sent.
    std::string path = dir.Write("capture.prn", "stale bytes from yesterday");
    RecordingEnv env;
    CBillPrinter printer(&env);

    ASSERT_EQ(1, printer.OpenDevice("LPT:" + path));
    EXPECT_EQ(DeviceStream, printer.OpenedDeviceKind());
    EXPECT_EQ(1, printer.IsOpen());
    EXPECT_EQ("", ReadFile(path));
    ASSERT_EQ(1, printer.SendBytes("\x1B@", 2));
    EXPECT_EQ("\x1B@", ReadFile(path)) << "each send is flushed to the device";

    // A second open keeps the stream, whatever the name, and probes nothing.
    ASSERT_EQ(1, printer.OpenDevice("LPT:" + dir.File("other.prn")));
    // No file other.prn was ever created, so the open above could succeed only by keeping the
    // first stream. This byte lands behind the earlier two, giving 1B 40 0A in capture.prn.
    ASSERT_EQ(1, printer.SendBytes("\x0A", 1));
    EXPECT_EQ("\x1B@\x0A", ReadFile(path));
    EXPECT_EQ(1, env.CountCalls("ProbeDevice"));
    EXPECT_EQ(1, env.CountCalls("OpenStream"));

    printer.CloseDevice();
    EXPECT_EQ(0, printer.IsOpen());
    EXPECT_EQ(DeviceStream, printer.OpenedDeviceKind());
    EXPECT_EQ("\x1B@\x0A", ReadFile(path));
}

// The probe comes first because opening a stream for writing could create a plain file under a
// mistyped device name. A failed probe stops before OpenStream, so no such file appears.
TEST(BillPrinterDeviceTest, MissingStreamDeviceFailsAtTheProbe) {
    TempDir dir;
    RecordingEnv env;
    CBillPrinter printer(&env);
    EXPECT_EQ(0, printer.OpenDevice("LPT:" + dir.File("missing.prn")));
    EXPECT_EQ(0, printer.IsOpen());
    EXPECT_THAT(env.calls(), ElementsAre("ProbeDevice"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.prn")));
}

TEST(BillPrinterDeviceTest, StreamSendFailsWhenTheFlushFails) {
    TempDir dir;
    std::string path = dir.Write("capture.prn", "");
    RecordingEnv env;
    CBillPrinter printer(&env);
    ASSERT_EQ(1, printer.OpenDevice("LPT:" + path));
    // The write itself succeeds here; the send still returns 0, because success means the bytes
    // were flushed as well.
    env.InjectFault(EnvCall::StreamFlush, PlatformError::DeviceGone);
    EXPECT_EQ(0, printer.SendBytes("abc", 3));
    env.InjectFault(EnvCall::StreamFlush, PlatformError::None);
    // With the flush working again, 1 byte of 3 is taken, so this failure comes from the short
    // count alone.
    env.LimitWrites(1);
    EXPECT_EQ(0, printer.SendBytes("abc", 3)) << "a short write is no success either";
    EXPECT_EQ(0, printer.SendBytes("abc", -1));
}

TEST(BillPrinterDeviceTest, OpeningTheOtherKindLetsTheFirstDeviceGo) {
    TempDir dir;
    std::string path = dir.Write("capture.prn", "");
    PseudoTerminal pty;
    CBillPrinter printer;

    ASSERT_EQ(1, printer.OpenDevice("LPT:" + path));
    ASSERT_EQ(1, printer.OpenDevice(pty.deviceName()));
    EXPECT_EQ(DeviceSerial, printer.OpenedDeviceKind());
    // Env takes the bare path without the COM: or LPT: prefix, and asking it directly keeps the
    // printer's own state out of the check.
    EXPECT_TRUE(Env::Default()->ProbeDevice(path).ok()) << "the stream was closed";

    // The same name opens afresh here: the rule that an open stream is kept no longer applies once
    // the serial open has let it go.
    ASSERT_EQ(1, printer.OpenDevice("LPT:" + path));
    EXPECT_EQ(DeviceStream, printer.OpenedDeviceKind());
    EXPECT_TRUE(Env::Default()->ProbeDevice(pty.slavePath()).ok()) << "the serial port was closed";
}

TEST(BillPrinterDeviceTest, DestructionClosesTheDevice) {
    // Declared outside the inner block so that the terminal outlives the printer and can still be
    // probed after the destructor has run.
    PseudoTerminal pty;
    {
        CBillPrinter printer;
        ASSERT_EQ(1, printer.OpenDevice(pty.deviceName()));
    }
    EXPECT_TRUE(Env::Default()->ProbeDevice(pty.slavePath()).ok());
}

}  // namespace
}  // namespace invoiceprint
