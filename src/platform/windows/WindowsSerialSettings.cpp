/*
 * Turns the channel's line settings and time-outs into the structures Win32 takes, touching no
 * port. The DCB is built by overlaying settings on one the caller supplies, while the time-outs
 * are built from nothing but their argument. Neither function reports an error or keeps state.
 */
#include "platform/windows/WindowsSerialSettings.h"

namespace invoiceprint {

DCB ApplyCommSettings(const DCB &current, const SerialLineSettings &settings) {
    // Starting from a copy carries over DCBlength, fBinary and the other members not assigned
    // below.
    DCB dcb = current;
    dcb.BaudRate = settings.baudRate;
    dcb.ByteSize = settings.dataBits;
    switch (settings.parity) {
    case ParityEven: dcb.Parity = EVENPARITY; break;
    case ParityMark: dcb.Parity = MARKPARITY; break;
    case ParityNone: dcb.Parity = NOPARITY; break;
    case ParityOdd: dcb.Parity = ODDPARITY; break;
    case ParitySpace: dcb.Parity = SPACEPARITY; break;
    default: break;
    }
    switch (settings.stopBits) {
    case StopBitsOne: dcb.StopBits = ONESTOPBIT; break;
    case StopBitsOneAndHalf: dcb.StopBits = ONE5STOPBITS; break;
    case StopBitsTwo: dcb.StopBits = TWOSTOPBITS; break;
    default: break;
    }
    // With this on, the driver would drop bytes received while DSR is low; the DSR rows below gate
    // output only.
    dcb.fDsrSensitivity = FALSE;
    switch (settings.flowControl) {
    case FlowNone:
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        break;
    case FlowCtsRts:
    case FlowCtsDtr:
        dcb.fOutxCtsFlow = TRUE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        break;
    case FlowDsrRts:
    case FlowDsrDtr:
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = TRUE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        break;
    case FlowXonXoff:
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fOutX = TRUE;
        dcb.fInX = TRUE;
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
        // XonLim counts bytes still buffered and XoffLim counts bytes of free space, so equal
        // values are not the same fill level.
        dcb.XonLim = 100;
        dcb.XoffLim = 100;
        break;
    default: break;
    }
    // FlowCtsRts changes RTS alone and leaves DTR as it came in current; FlowCtsDtr does the
    // reverse.
    if (settings.flowControl == FlowCtsRts || settings.flowControl == FlowDsrRts) dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    if (settings.flowControl == FlowCtsDtr || settings.flowControl == FlowDsrDtr) dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
    return dcb;
}

COMMTIMEOUTS ToCommTimeouts(const SerialTimeouts &t) {
    // Starts uninitialised, so each member must be assigned. Win32 multiplies a total multiplier
    // by the byte count and adds the constant: 2 and 50 give 100 bytes 250 ms.
    COMMTIMEOUTS c;
    c.ReadIntervalTimeout = t.ReadIntervalTimeout;
    c.ReadTotalTimeoutMultiplier = t.ReadTotalTimeoutMultiplier;
    c.ReadTotalTimeoutConstant = t.ReadTotalTimeoutConstant;
    c.WriteTotalTimeoutMultiplier = t.WriteTotalTimeoutMultiplier;
    c.WriteTotalTimeoutConstant = t.WriteTotalTimeoutConstant;
    return c;
}

}  // namespace invoiceprint
