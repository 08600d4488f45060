// The seam's own texts for its error codes.
#include "platform/Env.h"

namespace invoiceprint {

// Hands out string literals, which the caller must not free. Without a default label, a compiler
// can warn about an enumerator that has no case here.
const char *PlatformErrorText(PlatformError error) {
    switch (error) {
        case PlatformError::None: return "no error";
        case PlatformError::NotFound: return "no such device";
        case PlatformError::Busy: return "the device is held by another program";
        case PlatformError::DeviceGone: return "the device failed or went away";
        case PlatformError::NotOpen: return "the device is not open";
        case PlatformError::InvalidArgument: return "the device cannot take these settings";
        case PlatformError::TimedOut: return "the device did not finish in time";
        // Leaves the switch for the last return, which also catches a value outside the
        // enumerators.
        case PlatformError::Other: break;
    }
    return "the system refused the request";
}

}  // namespace invoiceprint
