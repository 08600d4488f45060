// The Win32 platform layer on its own: the DCB built from the channel's codes, the device
// namespace names, and the Env's files, streams, probe and error texts on real files.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/Env.h"
#include "platform/TextEncoding.h"
#include "platform/windows/WindowsDeviceDiagnosis.h"
#include "platform/windows/WindowsHandle.h"
#include "platform/windows/WindowsOperatorMessage.h"
#include "platform/windows/WindowsPrintQueue.h"
#include "platform/windows/WindowsSerialSettings.h"
#include "platform/windows/WindowsTextConverter.h"
#include "support/JobFixtures.h"

namespace invoiceprint {
namespace {

// The stream path opens to, or null when the open fails.
std::unique_ptr<ByteStream> Opened(Env *env, const std::string &path) {
    std::unique_ptr<ByteStream> stream;
    // A refused open gives null and drops the status, so callers must assert on the pointer before
    // they use it.
    return env->OpenStream(path, &stream).ok() ? std::move(stream) : nullptr;
}

using jobfixtures::ReadFile;
using jobfixtures::TempDir;

// The port state the settings tests start from. Its 115200 baud, 7 data bits and CTS and XON/XOFF
// flow differ from the 9600, 8 and FlowNone asked for later, so a replaced or cleared field shows
// apart from a kept one.
DCB Port() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = 115200;
    dcb.ByteSize = 7;
    dcb.Parity = ODDPARITY;
    dcb.StopBits = TWOSTOPBITS;
    dcb.fDsrSensitivity = TRUE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fOutxCtsFlow = TRUE;
    dcb.fOutX = TRUE;
    dcb.fInX = TRUE;
    return dcb;
}

// Each row starts from a fresh Port(), so none inherits from the row before. The last two rows
// hold codes outside the tables: parity 7 with stop bits 3 must come back as the ODDPARITY and
// TWOSTOPBITS of Port(), while baud rate and data bits still change.
TEST(CommSettingsTest, LineSettingsByTheirTables) {
    const struct {
        int parity;
        BYTE wantParity;
        int stopBits;
        BYTE wantStop;
    } cases[] = {
        {ParityEven, EVENPARITY, StopBitsOne, ONESTOPBIT},    {ParityMark, MARKPARITY, StopBitsOneAndHalf, ONE5STOPBITS},
        {ParityNone, NOPARITY, StopBitsTwo, TWOSTOPBITS},     {ParityOdd, ODDPARITY, StopBitsOne, ONESTOPBIT},
        {ParitySpace, SPACEPARITY, StopBitsOne, ONESTOPBIT},  {7, ODDPARITY, 3, TWOSTOPBITS},  // unknown: kept
        {-1, ODDPARITY, -1, TWOSTOPBITS},
    };
    for (const auto &c : cases) {
        const DCB dcb = ApplyCommSettings(Port(), {9600, c.parity, 8, c.stopBits, FlowNone});
        EXPECT_EQ(dcb.BaudRate, 9600u);
        EXPECT_EQ(dcb.ByteSize, 8);
        EXPECT_EQ(dcb.Parity, c.wantParity) << c.parity;
        EXPECT_EQ(dcb.StopBits, c.wantStop) << c.stopBits;
        // Port() turns this on, so the check passes only when ApplyCommSettings clears it.
        EXPECT_FALSE(dcb.fDsrSensitivity);
    }
}

// Port() has CTS and XON/XOFF flow on and DSR flow off, so a row shows both what a code sets and
// what it clears. For FlowDsrDtr, CTS and XON/XOFF must go off, DSR on and DTR to handshake, with
// RTS plainly enabled.
TEST(CommSettingsTest, FlowControlRows) {
    const struct {
        int code;
        bool cts, dsr, xon;
        DWORD rts, dtr;
    } rows[] = {
        {FlowNone, false, false, false, RTS_CONTROL_ENABLE, DTR_CONTROL_ENABLE},
        {FlowCtsRts, true, false, false, RTS_CONTROL_HANDSHAKE, DTR_CONTROL_ENABLE},
        {FlowCtsDtr, true, false, false, RTS_CONTROL_ENABLE, DTR_CONTROL_HANDSHAKE},
        {FlowDsrRts, false, true, false, RTS_CONTROL_HANDSHAKE, DTR_CONTROL_ENABLE},
        {FlowDsrDtr, false, true, false, RTS_CONTROL_ENABLE, DTR_CONTROL_HANDSHAKE},
        {FlowXonXoff, false, false, true, RTS_CONTROL_ENABLE, DTR_CONTROL_ENABLE},
    };
    for (const auto &r : rows) {
        const DCB dcb = ApplyCommSettings(Port(), {9600, ParityNone, 8, StopBitsOne, r.code});
        EXPECT_EQ(static_cast<bool>(dcb.fOutxCtsFlow), r.cts) << r.code;
        EXPECT_EQ(static_cast<bool>(dcb.fOutxDsrFlow), r.dsr) << r.code;
        EXPECT_EQ(static_cast<bool>(dcb.fOutX), r.xon) << r.code;
        EXPECT_EQ(static_cast<bool>(dcb.fInX), r.xon) << r.code;
        EXPECT_EQ(dcb.fRtsControl, r.rts) << r.code;
        EXPECT_EQ(dcb.fDtrControl, r.dtr) << r.code;
        EXPECT_FALSE(dcb.fDsrSensitivity) << r.code;
    }
    const DCB xon = ApplyCommSettings(Port(), {9600, ParityNone, 8, StopBitsOne, FlowXonXoff});
    // Port() leaves these four fields at zero, so the values can come only from ApplyCommSettings.
    EXPECT_EQ(xon.XonChar, 0x11);
    EXPECT_EQ(xon.XoffChar, 0x13);
    EXPECT_EQ(xon.XonLim, 100);
    EXPECT_EQ(xon.XoffLim, 100);
    // A code outside the table keeps every flow flag the port had.
    const DCB kept = ApplyCommSettings(Port(), {9600, ParityNone, 8, StopBitsOne, 6});
    EXPECT_TRUE(kept.fOutxCtsFlow);
    EXPECT_TRUE(kept.fOutX);
    EXPECT_EQ(kept.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
}

// The five numbers all differ, so two swapped fields would fail. They are milliseconds: read
// interval, read per byte, read constant, write per byte, write constant. A write of 100 bytes may
// thus take 10 * 100 + 5000 = 6000 ms.
TEST(CommSettingsTest, TimeoutsKeepTheirOrder) {
    const COMMTIMEOUTS t = ToCommTimeouts({100, 60000, 10000, 10, 5000});
    EXPECT_EQ(t.ReadIntervalTimeout, 100u);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 60000u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 10000u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 10u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 5000u);
}

TEST(WindowsDeviceNamesTest, PortsInTheDeviceNamespace) {
    const struct {
        const char *name;
        DeviceKind kind;
        const char *path;
    } cases[] = {
        {"COM1", DeviceSerial, "\\\\.\\COM1"},
        {"COM10", DeviceSerial, "\\\\.\\COM10"},
        {"COM2:", DeviceSerial, "\\\\.\\COM2"},
        {"COM:\\\\.\\COM3", DeviceSerial, "\\\\.\\COM3"},
        {"LPT1", DeviceStream, "\\\\.\\LPT1"},
        {"LPT3:", DeviceStream, "\\\\.\\LPT3"},
        {"LPT:C:\\capture.prn", DeviceStream, "C:\\capture.prn"},
        {"COM0", DeviceSerial, ""},
        {"com1", DeviceNone, ""},
    };
    for (const auto &c : cases) {
        const ResolvedDevice device = ResolveDeviceName(c.name);
        EXPECT_EQ(device.kind, c.kind) << c.name;
        EXPECT_EQ(device.path, c.path) << c.name;
    }
}

TEST(WindowsEnvTest, StreamIsHeldUnsharedAndEmptiedOnlyOnceHeld) {
    TempDir dir;
    const std::string path = dir.Write("capture.prn", "old bytes");
    Env *env = Env::Default();
    ASSERT_TRUE(env->ProbeDevice(path).ok());
    std::unique_ptr<ByteStream> stream;
    ASSERT_TRUE(env->OpenStream(path, &stream).ok());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(env->ProbeDevice(path).error, PlatformError::Busy);
    std::unique_ptr<ByteStream> second;
    // The first stream is still alive, so this open meets its hold. The status must carry both the
    // portable error and the Windows code, and second must stay null.
    const PlatformStatus held = env->OpenStream(path, &second);
    EXPECT_EQ(held.error, PlatformError::Busy);
    EXPECT_EQ(held.systemCode, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(second, nullptr);
    size_t written = 0;
    EXPECT_TRUE(stream->Write("\x1B\x40", 2, &written).ok());
    EXPECT_EQ(written, 2u);
    EXPECT_TRUE(stream->Flush().ok());
    // CR LF must reach the file as two bytes, without newline translation, and must follow the
    // first write rather than replace it.
    EXPECT_TRUE(stream->Write("\r\n", 2, &written).ok());
    EXPECT_EQ(written, 2u);
    EXPECT_TRUE(stream->Flush().ok());
    stream.reset();
    EXPECT_EQ(ReadFile(path), "\x1B\x40\r\n");
    EXPECT_EQ(env->ProbeDevice(dir.File("missing.prn")).error, PlatformError::NotFound);
}

// A file on a disk takes a job at once; a character device (NUL, as COM and LPT are) and a pipe
// are paced as a printer's port.
TEST(WindowsEnvTest, OnlyAFileOnADiskIsWrittenWithoutPacing) {
    TempDir dir;
    Env *env = Env::Default();
    auto file = Opened(env, dir.Write("capture.prn", ""));
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->NeedsPacing());

    auto null = Opened(env, "NUL");
    ASSERT_NE(null, nullptr);
    EXPECT_TRUE(null->NeedsPacing()) << "a character device";

    const std::string name = "\\\\.\\pipe\\invoiceprint-pacing-" + std::to_string(::GetCurrentProcessId());
    // The pipe has to exist before Opened runs, because opening a pipe name with no server
    // instance fails. Declared before the client stream, the server is also destroyed after it.
    WindowsHandle server(::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                            4096, 0, nullptr));
    ASSERT_TRUE(server.Valid());
    auto pipe = Opened(env, name);
    ASSERT_NE(pipe, nullptr);
    EXPECT_TRUE(pipe->NeedsPacing()) << "a pipe";
}

// The Windows back end says why a device does not open in its own terms, from GetLastError.
TEST(WindowsEnvTest, DiagnosisSaysWhyADeviceDoesNotOpen) {
    TempDir dir;
    const std::string path = dir.Write("capture.prn", "");
    const std::string missing = dir.File("missing.prn");
    Env *env = Env::Default();
    // The same missing file is a device under "LPT:" and a port under "COM:": the prefix decides
    // the wording.
    EXPECT_EQ(env->DiagnoseDevice("LPT:" + missing).reason, "no such device: " + missing + " does not exist");
    EXPECT_EQ(env->DiagnoseDevice("COM:" + missing).reason, "no such port: " + missing + " does not exist");
    EXPECT_EQ(env->DiagnoseDevice("lpt1").reason, "not a device name: the prefix is case-sensitive; write LPT1");
    EXPECT_EQ(env->DiagnoseDevice("LPT:" + dir.path()).reason, dir.path() + " is a directory, not a device");
    EXPECT_EQ(env->DiagnoseDevice("COM:" + path).reason,
              path + " is a regular file, not a serial port (a file is written with LPT:PATH)");
    EXPECT_EQ(env->DiagnoseDevice("LPT:tcp://[1:2:3]").reason, "bad address: 1:2:3 in brackets is not an IPv6 address");
    EXPECT_EQ(env->DiagnoseDevice("LPT:spool:ip-no-such-printer").reason,
              "no such printer: the spooler has no printer named \"ip-no-such-printer\"");
    std::unique_ptr<ByteStream> stream;
    ASSERT_TRUE(env->OpenStream(path, &stream).ok());
    ASSERT_NE(stream, nullptr);
    const DeviceDiagnosis held = env->DiagnoseDevice("LPT:" + path);
    EXPECT_FALSE(held.opens);
    EXPECT_TRUE(held.busy);
    EXPECT_EQ(held.reason, "in use: " + path + " is held by another program (close it and try again)");
    stream.reset();
    const DeviceDiagnosis free = env->DiagnoseDevice("LPT:" + path);
    EXPECT_TRUE(free.opens) << free.reason;
}

// Passes the codes straight to WindowsOpenFailure, so no device has to fail in these ways. The
// serial flag can change the words for one code: access denied on a port may also mean that
// another program has it open.
TEST(WindowsEnvTest, EachRefusalOfTheSystemHasItsWords) {
    const struct {
        DWORD code;
        bool serial;
        const char *reason;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, true, "no such port: COM9 does not exist"},
        {ERROR_PATH_NOT_FOUND, false, "no such device: COM9 does not exist"},
        {ERROR_SHARING_VIOLATION, false, "in use: COM9 is held by another program (close it and try again)"},
        {ERROR_ACCESS_DENIED, true, "in use: COM9 is open in another program, or this user may not open it (access denied)"},
        {ERROR_ACCESS_DENIED, false, "access denied: this user may not open COM9 for writing"},
        {ERROR_GEN_FAILURE, true, "cannot open COM9: A device attached to the system is not functioning"},
        {ERROR_GEN_FAILURE, false, "cannot open COM9: error 31"},
    };
    for (const auto &c : cases) {
        // Only the last row passes an empty system text. With a text, the expected reason has lost
        // the closing full stop and line end; without one, the number is shown, ERROR_GEN_FAILURE
        // being 31. Rows with other codes get this text too and must not use it.
        const std::string text = c.serial || c.code != ERROR_GEN_FAILURE ? "A device attached to the system is not functioning.\r\n" : "";
        EXPECT_EQ(WindowsOpenFailure("COM9", c.serial, c.code, text), c.reason) << c.code;
    }
}

TEST(WindowsEnvTest, ReadsWholeFilesBelowTheLimit) {
    TempDir dir;
    Env *env = Env::Default();
    char buffer[8];
    // The fill makes the terminator visible: the zero after "abc" must have been written by
    // ReadWholeFile.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_TRUE(env->ReadWholeFile(dir.Write("short", "abc"), buffer, sizeof buffer).ok());
    EXPECT_EQ(std::string(buffer, 4), std::string("abc\0", 4));
    // Eight bytes leave no room for the terminating zero, so a buffer of eight takes at most seven
    // bytes of content.
    EXPECT_EQ(env->ReadWholeFile(dir.Write("exact", "12345678"), buffer, sizeof buffer).error,
              PlatformError::InvalidArgument);
    EXPECT_EQ(env->ReadWholeFile(dir.File("missing"), buffer, sizeof buffer).error, PlatformError::NotFound);
    EXPECT_FALSE(env->ReadWholeFile(dir.path(), buffer, sizeof buffer).ok());
    EXPECT_EQ(env->ReadWholeFile(dir.Write("any", "a"), nullptr, sizeof buffer).error, PlatformError::InvalidArgument);
}

TEST(WindowsEnvTest, ErrorTextsComeFromTheSystem) {
    Env *env = Env::Default();
    char expected[512] = {};
    // Asserting the length keeps the comparison below from passing on an empty buffer.
    // IGNORE_INSERTS is needed because no arguments are given for inserts such as %1. ErrorText
    // must match this text untrimmed, line end included.
    ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND,
                             0x800, expected, sizeof expected, nullptr),
              0u);
    EXPECT_EQ(env->ErrorText(ERROR_FILE_NOT_FOUND), expected);
    // A code without a system message gives an empty text, the case in which WindowsOpenFailure
    // shows the number.
    EXPECT_EQ(env->ErrorText(0x2FFFFFFF), "");
}

TEST(WindowsOperatorMessageTest, GbkShownAsCodePage936) {
    // The literals are split before "A1" because a hex escape takes every hex digit that follows
    // it: joined, \xB1A1 would be one escape. B7 A2 becomes U+53D1 and C6 B1 becomes U+7968.
    EXPECT_EQ(GbkToWide("\xB7\xA2\xC6\xB1" /* 发票 */ "A1"), std::wstring(L"\x53D1\x7968" L"A1"));
    EXPECT_EQ(GbkToWide(""), std::wstring());
    EXPECT_EQ(GbkToWide(nullptr), std::wstring());
}

// A path is GBK: converted whole or refused, never guessed at.
TEST(WindowsTextTest, GbkPathsAsUtf16) {
    std::wstring wide;
    EXPECT_TRUE(GbkPathToWide("C:\\\xC4\xA3\xB0\xE5" /* 模板 */ "\\a.ini", &wide));
    EXPECT_EQ(wide, std::wstring(L"C:\\\x6A21\x677F\\a.ini"));
    EXPECT_TRUE(GbkPathToWide("a", &wide));
    EXPECT_EQ(wide, L"a");
    // In turn: an empty path, a lead byte without its second byte, a valid character followed by a
    // byte that starts none, and a path with a zero byte inside, which a Win32 call would read as
    // just "a". The length 3 keeps that zero in the string.
    for (const std::string &bad : {std::string(), std::string("C:\\\xC4"), std::string("\xC4\xA3\xFF"),
                                   std::string("a\0b", 3)}) {
        EXPECT_FALSE(GbkPathToWide(bad, &wide)) << bad.size();
        // wide still holds "a" when the loop starts, so the first refusal must clear it.
        EXPECT_TRUE(wide.empty());
    }
}

// The UTF-8 forms' paths become the GBK the plain forms take; what GBK cannot hold is refused.
TEST(WindowsTextTest, Utf8PathsBecomeGbk) {
    std::string path;
    EXPECT_TRUE(Utf8PathToHostPath("C:\\\xE6\xA8\xA1\xE6\x9D\xBF" /* 模板 */, &path));
    EXPECT_EQ(path, "C:\\\xC4\xA3\xB0\xE5");
    // An empty path converts to an empty one here, whereas GbkPathToWide refuses it.
    EXPECT_TRUE(Utf8PathToHostPath("", &path));
    EXPECT_EQ(path, "");
    EXPECT_FALSE(Utf8PathToHostPath("\xF0\x9F\x98\x80", &path));  // an emoji
    EXPECT_FALSE(Utf8PathToHostPath("\xE6\xA8", &path));          // cut UTF-8
    EXPECT_FALSE(Utf8PathToHostPath(nullptr, &path));
    EXPECT_TRUE(path.empty());
}

// A spooler path needs the lower-case prefix "spool:" at its very start and at least one byte of
// printer name after it. ResolveDeviceName takes off only "LPT:", so its result still has the form
// IsSpoolDevicePath accepts.
TEST(WindowsSpoolTest, SpoolerPathsAndAPrinterThatIsNotThere) {
    EXPECT_TRUE(IsSpoolDevicePath("spool:P"));
    EXPECT_TRUE(IsSpoolDevicePath("spool:\xC6\xB1\xBE\xDD" /* 票据 */));
    EXPECT_FALSE(IsSpoolDevicePath("spool:"));
    EXPECT_FALSE(IsSpoolDevicePath("Spool:P"));
    EXPECT_FALSE(IsSpoolDevicePath("spoolP"));
    EXPECT_FALSE(IsSpoolDevicePath("C:\\spool:P"));
    EXPECT_EQ(ResolveDeviceName("LPT:spool:P").path, "spool:P");
    Env *env = Env::Default();
    EXPECT_FALSE(env->ProbeDevice("spool:no such printer").ok());
    std::unique_ptr<ByteStream> stream;
    EXPECT_FALSE(env->OpenStream("spool:no such printer", &stream).ok());
    EXPECT_EQ(stream, nullptr);
}

}  // namespace
}  // namespace invoiceprint
