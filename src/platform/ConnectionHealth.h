// Whether a network printer's connection still serves, shared by both back ends' TCP streams: a
// write, flush or read that failed (a reset, a printer gone, one that stopped taking bytes) marks
// it broken, and the stream connects again before the next job (ByteStream::Reconnect). A read
// that only waited in vain for an answer leaves it sound: a printer that does not answer status
// still prints.
#ifndef INVOICEPRINT_PLATFORM_CONNECTIONHEALTH_H
#define INVOICEPRINT_PLATFORM_CONNECTIONHEALTH_H

#include "platform/Env.h"

namespace invoiceprint {

class ConnectionHealth {
public:
    // status, after marking the connection broken when it failed.
    PlatformStatus Noted(PlatformStatus status, bool reading) {
        if (!status.ok() && !(reading && status.error == PlatformError::TimedOut)) broken_ = true;
        return status;
    }
    bool broken() const { return broken_; }
    // A new connection stands in the old one's place.
    void Mended() { broken_ = false; }

private:
    bool broken_ = false;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_CONNECTIONHEALTH_H
