/*
 * Checks ApplyLineSettings, which works out a new termios from a port's present one and the wanted
 * line settings and returns 0 or an errno value. Every call starts from OddPort(), whose flags are
 * mostly the opposite of what a printer line needs, so a flag that was merely left alone does not
 * pass for one that was cleared. The parity, stop-bit and flow tables each include a code outside
 * the known ones, for which the port's own setting must survive.
 */
#include "platform/posix/PosixSerialSettings.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace invoiceprint {
namespace {

// A port left in an odd state by someone else: cooked, odd parity, two stop bits, hardware and
// software flow control, unusual XON/XOFF characters.
termios OddPort() {
    termios t{};
    t.c_iflag = ICRNL | IXON | IXANY | INPCK;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
    t.c_lflag = ICANON | ECHO | ISIG;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 5;
    // Neither value is the usual 0x11 or 0x13, so the flow test can tell characters that were kept
    // from characters that were set.
    t.c_cc[VSTART] = 0x01;
    t.c_cc[VSTOP] = 0x02;
    // No test asks for this speed, so a speed left unchanged fails the checks.
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    return t;
}

// CMSPAR makes the parity bit constant: mark with PARODD, space without it. Masking all three
// flags together lets a stray one fail the comparison.
constexpr tcflag_t kParity = PARENB | PARODD | CMSPAR;

TEST(SerialSettingsTest, PrinterLineIsRawEightNoneOne) {
    termios t;
    ASSERT_EQ(0u, ApplyLineSettings(OddPort(), {9600, ParityNone, 8, StopBitsOne, FlowNone}, &t));
    EXPECT_EQ(B9600, cfgetospeed(&t));
    EXPECT_EQ(B9600, cfgetispeed(&t));
    EXPECT_EQ(CS8, t.c_cflag & CSIZE);
    EXPECT_EQ(0u, t.c_cflag & (kParity | CSTOPB | CRTSCTS));
    EXPECT_EQ(0u, t.c_iflag & (IXON | IXOFF | IXANY | INPCK | ICRNL));
    // OddPort() sets neither flag. CLOCAL makes the port ignore the modem's carrier line, and
    // CREAD turns the receiver on.
    EXPECT_EQ(CLOCAL | CREAD, t.c_cflag & (CLOCAL | CREAD));
    EXPECT_EQ(0u, t.c_oflag & OPOST);
    EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO | ISIG));
    // With VMIN and VTIME both 0 a raw read returns at once with whatever has arrived, even
    // nothing, so the driver adds no wait of its own.
    EXPECT_EQ(0, t.c_cc[VMIN]);
    EXPECT_EQ(0, t.c_cc[VTIME]);
}

struct ParityCase {
    int code;
    tcflag_t expected;
};

TEST(SerialSettingsTest, ParityCodes) {
    const ParityCase cases[] = {
        {ParityEven, PARENB},
        {ParityMark, PARENB | PARODD | CMSPAR},
        {ParityNone, 0},
        {ParityOdd, PARENB | PARODD},
        {ParitySpace, PARENB | CMSPAR},
        {7, PARENB | PARODD},  // outside the table: the port's own parity stays
    };
    for (const ParityCase &c : cases) {
        termios t;
        ASSERT_EQ(0u, ApplyLineSettings(OddPort(), {9600, c.code, 8, StopBitsOne, FlowNone}, &t)) << c.code;
        EXPECT_EQ(c.expected, t.c_cflag & kParity) << "parity code " << c.code;
    }
}

// result is 0 or the errno value; expected counts only when result is 0.
struct StopCase {
    int code;
    uint8_t dataBits;
    uint32_t result;
    tcflag_t expected;
};

TEST(SerialSettingsTest, StopBitCodes) {
    // termios has a single flag, CSTOPB, for more than one stop bit. The data bits decide what it
    // may stand for: one and a half with five, two with eight, and the crossed pairs are refused.
    const StopCase cases[] = {
        {StopBitsOne, 8, 0, 0},
        {StopBitsTwo, 8, 0, CSTOPB},
        {StopBitsOneAndHalf, 5, 0, CSTOPB},
        {StopBitsOneAndHalf, 8, EINVAL, 0},  // one and a half only exists with five data bits
        {StopBitsTwo, 5, EINVAL, 0},
        {9, 8, 0, CSTOPB},  // outside the table: the port's two stop bits stay
    };
    for (const StopCase &c : cases) {
        termios t;
        uint32_t result = ApplyLineSettings(OddPort(), {9600, ParityNone, c.dataBits, c.code, FlowNone}, &t);
        ASSERT_EQ(c.result, result) << "stop code " << c.code << " with " << int(c.dataBits) << " bits";
        // t has no initial value, so after a refusal its flags must not be read.
        if (result != 0) continue;
        EXPECT_EQ(c.expected, t.c_cflag & CSTOPB) << "stop code " << c.code;
    }
}

struct FlowCase {
    int code;
    uint32_t result;
    tcflag_t cflags;  // of CRTSCTS
    tcflag_t iflags;  // of IXON | IXOFF | IXANY
    cc_t start, stop;
};

TEST(SerialSettingsTest, FlowControlCodes) {
    // OddPort() has CRTSCTS, IXON and IXANY set but not IXOFF. FlowNone must clear all three,
    // while code 6 must bring back exactly those. Only FlowXonXoff replaces the 0x01 and 0x02
    // characters. The DSR codes are refused, as termios has no flag for them.
    const FlowCase cases[] = {
        {FlowNone, 0, 0, 0, 0x01, 0x02},
        {FlowCtsRts, 0, CRTSCTS, 0, 0x01, 0x02},
        {FlowCtsDtr, 0, CRTSCTS, 0, 0x01, 0x02},
        {FlowDsrRts, EINVAL, 0, 0, 0, 0},
        {FlowDsrDtr, EINVAL, 0, 0, 0, 0},
        {FlowXonXoff, 0, 0, IXON | IXOFF, 0x11, 0x13},
        {6, 0, CRTSCTS, IXON | IXANY, 0x01, 0x02},  // outside the table: the port's flow control stays
    };
    for (const FlowCase &c : cases) {
        termios t;
        uint32_t result = ApplyLineSettings(OddPort(), {9600, ParityNone, 8, StopBitsOne, c.code}, &t);
        ASSERT_EQ(c.result, result) << "flow code " << c.code;
        if (result != 0) continue;
        EXPECT_EQ(c.cflags, t.c_cflag & CRTSCTS) << "flow code " << c.code;
        EXPECT_EQ(c.iflags, t.c_iflag & (IXON | IXOFF | IXANY)) << "flow code " << c.code;
        EXPECT_EQ(c.start, t.c_cc[VSTART]) << "flow code " << c.code;
        EXPECT_EQ(c.stop, t.c_cc[VSTOP]) << "flow code " << c.code;
    }
}

TEST(SerialSettingsTest, RefusesWhatTheLineCannotDo) {
    termios t;
    // 9601 is one off a real speed: a rate without a B constant is refused, not rounded. The 9 and
    // 4 data bits below lie just outside the 5 to 8 that CSIZE can hold.
    EXPECT_EQ(static_cast<uint32_t>(EINVAL), ApplyLineSettings(OddPort(), {9601, ParityNone, 8, StopBitsOne, FlowNone}, &t));
    EXPECT_EQ(static_cast<uint32_t>(EINVAL), ApplyLineSettings(OddPort(), {9600, ParityNone, 9, StopBitsOne, FlowNone}, &t));
    EXPECT_EQ(static_cast<uint32_t>(EINVAL), ApplyLineSettings(OddPort(), {9600, ParityNone, 4, StopBitsOne, FlowNone}, &t));
    ASSERT_EQ(0u, ApplyLineSettings(OddPort(), {115200, ParityNone, 7, StopBitsOne, FlowNone}, &t));
    EXPECT_EQ(B115200, cfgetospeed(&t));
    EXPECT_EQ(CS7, t.c_cflag & CSIZE);
}

}  // namespace
}  // namespace invoiceprint
