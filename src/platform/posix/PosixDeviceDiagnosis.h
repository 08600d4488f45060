// Env::DiagnoseDevice on POSIX: why a device does not open, found the way the back end opens it
// but without changing it. The device side looks at the path (missing, a directory, a regular
// file given as a serial port, a FIFO nobody reads, no permission with the owner, group and mode
// and the command that adds the user to the group, held by another program with its name and pid
// when /proc says who, not a serial port); a network printer is connected to, or its failure just
// seen on this thread is taken as it was (refused, unresolvable, timed out, a bad address).
#ifndef INVOICEPRINT_PLATFORM_POSIX_POSIXDEVICEDIAGNOSIS_H
#define INVOICEPRINT_PLATFORM_POSIX_POSIXDEVICEDIAGNOSIS_H

#include <string>

#include "platform/Env.h"

namespace invoiceprint {

DeviceDiagnosis DiagnosePosixDevice(const std::string &name);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_POSIX_POSIXDEVICEDIAGNOSIS_H
