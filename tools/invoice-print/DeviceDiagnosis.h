// Why a device does not open, found out the way the library opens it but without changing
// anything on it: nothing is created, truncated or written, and the device is closed again at
// once. The library itself says only 1 or 0; the person at the till needs to know which of a
// dozen causes it was, and what to do about it.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_DEVICEDIAGNOSIS_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_DEVICEDIAGNOSIS_H

#include <string>

namespace invoiceprint {

struct DeviceCheck {
    bool opens = false;  // the device opened and its lock was free
    std::string reason;  // when it does not: one line, UTF-8, starting with the cause
    std::string note;    // when it was not opened to find out (a FIFO with openFifo false)
};

// Looks at the device of a host device name (COM1, COM:PATH, LPT1, LPT:PATH): the name itself,
// then the path (missing, a directory, a regular file given as a serial port, a FIFO nobody
// reads, no permission with the group that has it, held by another program with its name and
// pid when /proc says who, not a serial port). With openFifo false a FIFO is not opened: its
// reader would see the end of its input when the probe closes it again.
DeviceCheck CheckDevice(const std::string &name, bool openFifo = true);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_DEVICEDIAGNOSIS_H
