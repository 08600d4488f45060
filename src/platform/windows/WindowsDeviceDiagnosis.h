// Env::DiagnoseDevice on Windows: why a device does not open, from the name itself and then from
// the reason the system gives (GetLastError) for opening it as the back end does, unshared: no
// such port, in use by another program, access denied, a directory; a network printer as on
// every system (refused, unresolvable, timed out, a bad address), a spooler printer that is not
// there or may not be used. Nothing is created or truncated; a device that opens is closed again
// at once.
#ifndef INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSDEVICEDIAGNOSIS_H
#define INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSDEVICEDIAGNOSIS_H

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "platform/Env.h"

namespace invoiceprint {

DeviceDiagnosis DiagnoseWindowsDevice(const std::string &name);

// The reason for a refused open of the device shown as shown, a serial port when serial, from
// the system's code (a GetLastError value); systemText is the system's own words for it.
std::string WindowsOpenFailure(const std::string &shown, bool serial, DWORD code, const std::string &systemText);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSDEVICEDIAGNOSIS_H
