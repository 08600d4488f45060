// The Win32 system's error codes as the seam's own. Only files of platform/windows/ see a
// GetLastError value; everything above them sees a PlatformStatus.
#ifndef INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSERROR_H
#define INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSERROR_H

#include <windows.h>

#include "platform/Env.h"

namespace invoiceprint {

// The status for a Win32 error code (0 is success); the code is kept for the system's text.
inline PlatformStatus StatusFromWin32(DWORD code) {
    PlatformError error;
    switch (code) {
        case ERROR_SUCCESS: return PlatformStatus::Ok();
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH: error = PlatformError::NotFound; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_BUSY: error = PlatformError::Busy; break;
        case ERROR_NOT_READY:
        case ERROR_GEN_FAILURE:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_BAD_COMMAND:
        case ERROR_INVALID_FUNCTION:
        case ERROR_OPERATION_ABORTED: error = PlatformError::DeviceGone; break;
        case ERROR_INVALID_HANDLE: error = PlatformError::NotOpen; break;
        case ERROR_INVALID_PARAMETER: error = PlatformError::InvalidArgument; break;
        case ERROR_TIMEOUT:
        case WAIT_TIMEOUT:
        case WSAETIMEDOUT: error = PlatformError::TimedOut; break;
        default: error = PlatformError::Other; break;
    }
    return PlatformStatus::Failed(error, code);
}

// The status for the calling thread's last error, saved before anything else can change it; a
// refusal that left no code still counts as one.
inline PlatformStatus StatusFromLastError() {
    const DWORD code = ::GetLastError();
    return code != 0 ? StatusFromWin32(code) : PlatformStatus::Failed(PlatformError::Other, ERROR_GEN_FAILURE);
}

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSERROR_H
