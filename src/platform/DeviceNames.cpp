#include "platform/Env.h"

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

bool MapAfterPrefix(const std::string &name, const char *devicePrefix, std::string *path) {
    const std::string rest = name.substr(3);
    if (rest.size() > 1 && rest[0] == ':') {
        *path = rest.substr(1);
        return true;
    }
    unsigned number;
    if (!ParsePortNumber(rest, &number)) return false;
    *path = devicePrefix + std::to_string(number - 1);
    return true;
}

}  // namespace

bool MapDeviceName(const std::string &name, std::string *path) {
    if (name.compare(0, 3, "COM") == 0) return MapAfterPrefix(name, "/dev/ttyS", path);
    if (name.compare(0, 3, "LPT") == 0) return MapAfterPrefix(name, "/dev/lp", path);
    return false;
}

}  // namespace invoiceprint
