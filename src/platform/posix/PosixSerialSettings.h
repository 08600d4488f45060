// The mapping from the serial channel's line-setting codes to termios, kept free of system
// calls so that every code can be checked as a table.
#ifndef INVOICEPRINT_PLATFORM_POSIX_POSIXSERIALSETTINGS_H
#define INVOICEPRINT_PLATFORM_POSIX_POSIXSERIALSETTINGS_H

#include <termios.h>

#include <cstdint>

#include "platform/Env.h"

namespace invoiceprint {

// Builds in *out the raw-mode settings for settings over the port's current ones: baud rate, data
// bits, parity, stop bits and flow control by their codes, receiver on, modem lines ignored,
// reads returning at once. A parity, stop-bit or flow-control code outside its table keeps what
// current had for that setting. Returns 0, or EINVAL (and leaves *out unspecified) for a baud rate
// the system does not know, data bits outside 5..8, one and a half stop bits with other than five
// data bits, or a DSR-gated flow control, which Linux cannot do.
int ApplyLineSettings(const termios &current, const SerialLineSettings &settings, termios *out);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_POSIX_POSIXSERIALSETTINGS_H
