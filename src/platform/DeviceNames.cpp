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

// The first three bytes in upper case, for the hint about a prefix in the wrong case.
std::string UpperPrefix(const std::string &name) {
    std::string prefix = name.substr(0, 3);
    for (char &c : prefix) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return prefix;
}

}  // namespace

std::string DeviceNameProblem(const std::string &name) {
    if (name.empty()) return "no device name";
    const ResolvedDevice device = ResolveDeviceName(name);
    if (device.kind == DeviceNone) {
        const std::string upper = UpperPrefix(name);
        if (upper == "COM" || upper == "LPT") {
            return "not a device name: the prefix is case-sensitive; write " + upper + name.substr(3);
        }
        return "not a device name: use COM<n>, COM:PATH, LPT<n> or LPT:PATH";
    }
    if (device.path.empty()) {
        return "not a device name: after " + name.substr(0, 3) + " comes a port number from 1 or \":PATH\"";
    }
    return std::string();
}

std::string ShownDevicePath(const std::string &name, const std::string &path) {
    return name.size() > 3 && name[3] == ':' ? path : path + " (" + name + ")";
}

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
