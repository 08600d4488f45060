// The mapping from the serial channel's line-setting codes to a DCB, kept free of system calls
// so that every code can be checked as a table.
#ifndef INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSSERIALSETTINGS_H
#define INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSSERIALSETTINGS_H

#include <windows.h>

#include "platform/Env.h"

namespace invoiceprint {

// current with the baud rate and data bits set, parity and stop bits by their tables, DSR
// sensitivity off, and the flow-control row applied: 0 none, 1 CTS/RTS, 2 CTS/DTR, 3 DSR/RTS,
// 4 DSR/DTR, 5 XON/XOFF (characters 0x11 / 0x13, both limits 100). A parity, stop-bit or
// flow-control code outside its table keeps what current had; flags a row does not name keep
// their values too (RTS and DTR are left as they were for none and XON/XOFF).
DCB ApplyCommSettings(const DCB &current, const SerialLineSettings &settings);

// The COMMTIMEOUTS of the channel's five time-outs, in the same order.
COMMTIMEOUTS ToCommTimeouts(const SerialTimeouts &timeouts);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSSERIALSETTINGS_H
