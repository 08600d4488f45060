// The host's device names, the same on every system: the prefix picks the kind, the rest is a
// port number or a path; only the numbered device's path comes from the back end.
#include "platform/Env.h"
#include "platform/SystemDevices.h"

namespace invoiceprint {
namespace {

// A port number as the host writes it: decimal, no leading zero, at least 1; an optional ':'
// may follow. Nine digits are more than any machine has ports and cannot overflow.
bool ParsePortNumber(const std::string &rest, unsigned *number) {
    std::string digits = rest;
    if (!digits.empty() && digits.back() == ':') digits.pop_back();
    if (digits.empty() || digits.size() > 9 || digits[0] == '0') return false;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    *number = value;
    return true;
}

std::string PathAfterPrefix(const std::string &name, DeviceKind kind) {
    const std::string rest = name.substr(3);
    if (rest.size() > 1 && rest[0] == ':') return rest.substr(1);
    unsigned number;
    if (!ParsePortNumber(rest, &number)) return std::string();
    return NumberedDevicePath(kind, number);
}

}  // namespace

ResolvedDevice ResolveDeviceName(const std::string &name) {
    ResolvedDevice device;
    if (name.compare(0, 3, "COM") == 0) {
        device.kind = DeviceSerial;
    } else if (name.compare(0, 3, "LPT") == 0) {
        device.kind = DeviceStream;
    } else {
        return device;
    }
    device.path = PathAfterPrefix(name, device.kind);
    return device;
}

}  // namespace invoiceprint
