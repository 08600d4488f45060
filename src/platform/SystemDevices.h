// What each back end of the seam supplies to its portable pieces (DeviceNames.cpp).
#ifndef INVOICEPRINT_PLATFORM_SYSTEMDEVICES_H
#define INVOICEPRINT_PLATFORM_SYSTEMDEVICES_H

#include <string>

#include "platform/Env.h"

namespace invoiceprint {

// The system path of the number-th (1, 2, ...) serial port or printer port, for "COM<n>" and
// "LPT<n>".
std::string NumberedDevicePath(DeviceKind kind, unsigned number);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_SYSTEMDEVICES_H
