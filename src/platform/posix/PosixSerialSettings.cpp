#include "platform/posix/PosixSerialSettings.h"

#include <cerrno>

namespace invoiceprint {
namespace {

bool BaudConstant(uint32_t baud, speed_t *speed) {
    struct Rate {
        uint32_t baud;
        speed_t speed;
    };
    static const Rate kRates[] = {
        {110, B110},       {300, B300},       {600, B600},       {1200, B1200},
        {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
        {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},
        {460800, B460800}, {921600, B921600},
    };
    for (const Rate &rate : kRates) {
        if (rate.baud == baud) {
            *speed = rate.speed;
            return true;
        }
    }
    return false;
}

bool SizeFlag(uint8_t dataBits, tcflag_t *flag) {
    switch (dataBits) {
    case 5: *flag = CS5; return true;
    case 6: *flag = CS6; return true;
    case 7: *flag = CS7; return true;
    case 8: *flag = CS8; return true;
    default: return false;
    }
}

constexpr tcflag_t kParityCflags = PARENB | PARODD | CMSPAR;
constexpr tcflag_t kSoftFlowIflags = IXON | IXOFF | IXANY;

}  // namespace

int ApplyLineSettings(const termios &current, const SerialLineSettings &settings, termios *out) {
    termios t = current;
    cfmakeraw(&t);
    // cfmakeraw and the explicit clears below would otherwise carry a parity, stop bit or flow
    // control into the result that no code asked for.
    t.c_cflag &= ~(CSTOPB | kParityCflags | CRTSCTS);
    t.c_iflag &= ~(kSoftFlowIflags | INPCK);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    speed_t speed;
    if (!BaudConstant(settings.baudRate, &speed)) return EINVAL;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);

    tcflag_t size;
    if (!SizeFlag(settings.dataBits, &size)) return EINVAL;
    t.c_cflag = (t.c_cflag & ~CSIZE) | size;

    switch (settings.parity) {
    case ParityEven: t.c_cflag |= PARENB; break;
    case ParityMark: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case ParityNone: break;
    case ParityOdd: t.c_cflag |= PARENB | PARODD; break;
    case ParitySpace: t.c_cflag |= PARENB | CMSPAR; break;
    default:
        t.c_cflag |= current.c_cflag & kParityCflags;
        t.c_iflag |= current.c_iflag & INPCK;
        break;
    }

    switch (settings.stopBits) {
    case StopBitsOne: break;
    case StopBitsOneAndHalf:
        // The UART gives one and a half stop bits for CSTOPB only with five data bits.
        if (settings.dataBits != 5) return EINVAL;
        t.c_cflag |= CSTOPB;
        break;
    case StopBitsTwo:
        if (settings.dataBits == 5) return EINVAL;
        t.c_cflag |= CSTOPB;
        break;
    default: t.c_cflag |= current.c_cflag & CSTOPB; break;
    }

    switch (settings.flowControl) {
    case FlowNone: break;
    case FlowCtsRts:
    case FlowCtsDtr:
        // CRTSCTS gates output on CTS; the handshake line the port raises is RTS either way,
        // since Linux has no DTR handshake of its own.
        t.c_cflag |= CRTSCTS;
        break;
    case FlowDsrRts:
    case FlowDsrDtr: return EINVAL;
    case FlowXonXoff:
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = 0x11;
        t.c_cc[VSTOP] = 0x13;
        break;
    default:
        t.c_cflag |= current.c_cflag & CRTSCTS;
        t.c_iflag |= current.c_iflag & kSoftFlowIflags;
        t.c_cc[VSTART] = current.c_cc[VSTART];
        t.c_cc[VSTOP] = current.c_cc[VSTOP];
        break;
    }
    *out = t;
    return 0;
}

}  // namespace invoiceprint
