// The POSIX system's error numbers as the seam's own codes. Only files of platform/posix/ see an
// errno value; everything above them sees a PlatformStatus.
#ifndef INVOICEPRINT_PLATFORM_POSIX_POSIXERROR_H
#define INVOICEPRINT_PLATFORM_POSIX_POSIXERROR_H

#include <cerrno>

#include "platform/Env.h"

namespace invoiceprint {

// The status for errno value code (0 is success); the number is kept for the system's text.
inline PlatformStatus StatusFromErrno(int code) {
    PlatformError error;
    switch (code) {
        case 0: return PlatformStatus::Ok();
        case ENOENT: error = PlatformError::NotFound; break;
        case EBUSY:
        case EWOULDBLOCK: error = PlatformError::Busy; break;
        case EIO:
        case ENXIO:
        case ENODEV:
        case EPIPE:
        case ECONNRESET: error = PlatformError::DeviceGone; break;
        case EBADF: error = PlatformError::NotOpen; break;
        case EINVAL:
        case ENOTTY:
        case EFAULT: error = PlatformError::InvalidArgument; break;
        case ETIMEDOUT: error = PlatformError::TimedOut; break;
        default: error = PlatformError::Other; break;
    }
    return PlatformStatus::Failed(error, static_cast<uint32_t>(code));
}

// The status for the errno the last failing call left.
inline PlatformStatus StatusFromLastError() { return StatusFromErrno(errno); }

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_POSIX_POSIXERROR_H
