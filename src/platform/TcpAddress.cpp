#include "platform/TcpAddress.h"

namespace invoiceprint {
namespace {

constexpr char kScheme[] = "tcp://";
constexpr size_t kSchemeLength = sizeof kScheme - 1;

bool ParsePort(const std::string &digits, uint16_t *port) {
    // Five digits at most, so the value cannot overflow before it is tested.
    if (digits.empty() || digits.size() > 5) return false;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

// Letters, digits, '-', '.' and '_' (found in the names shops give printers): enough for every
// host name and IPv4 address, and nothing a resolver would read as something else.
bool IsHostNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// Hex digits, ':' and '.' (an embedded IPv4 tail), and '%' with a zone such as "eth0".
bool IsIpv6Byte(char c) { return IsHostNameByte(c) || c == ':' || c == '%'; }

}  // namespace

bool IsTcpDevicePath(const std::string &path) { return path.compare(0, kSchemeLength, kScheme) == 0; }

bool ParseTcpAddress(const std::string &path, TcpAddress *address) {
    if (!IsTcpDevicePath(path)) return false;
    return ParseHostAndPort(path.substr(kSchemeLength), kRawPrintPort, address);
}

bool ParseHostAndPort(const std::string &rest, uint16_t defaultPort, TcpAddress *address) {
    TcpAddress parsed;
    parsed.port = defaultPort;
    std::string portText;
    bool hasPort = false;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos || close == 1) return false;
        parsed.host = rest.substr(1, close - 1);
        parsed.bracketed = true;
        for (char c : parsed.host) {
            if (!IsIpv6Byte(c)) return false;
        }
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return false;
            portText = after.substr(1);
            hasPort = true;
        }
    } else {
        const size_t colon = rest.find(':');
        parsed.host = rest.substr(0, colon);
        if (colon != std::string::npos) {
            portText = rest.substr(colon + 1);
            hasPort = true;
        }
        if (parsed.host.empty()) return false;
        for (char c : parsed.host) {
            if (!IsHostNameByte(c)) return false;
        }
    }
    if (hasPort && !ParsePort(portText, &parsed.port)) return false;
    *address = parsed;
    return true;
}

std::string TcpConnectFailure(const std::string &path, const PlatformStatus &status, uint64_t timeoutMs, bool refused,
                              const std::string &systemText) {
    TcpAddress address;
    if (!ParseTcpAddress(path, &address)) {
        return "bad address: " + path + " is not tcp://HOST[:PORT] (HOST an IPv4 address, an IPv6 address in brackets "
               "or a host name; PORT from 1 to 65535)";
    }
    const std::string where = (address.bracketed ? "[" + address.host + "]" : address.host) + ":" +
                              std::to_string(address.port);
    switch (status.error) {
    case PlatformError::InvalidArgument: return "bad address: " + address.host + " in brackets is not an IPv6 address";
    case PlatformError::NotFound:
        return "unresolvable: no address is known for the name " + address.host +
               " (check the name, or give the printer's IP address)";
    case PlatformError::TimedOut:
        return "timed out: nobody answered at " + where + " within " + std::to_string(timeoutMs / 1000) +
               " seconds (is the printer switched on and on this network?)";
    default: break;
    }
    if (refused) {
        return "refused: " + where + " refused the connection (is it the printer's raw port, " +
               std::to_string(kRawPrintPort) + " unless its settings say otherwise?)";
    }
    return "cannot connect to " + where + ": " + (systemText.empty() ? "error " + std::to_string(status.systemCode) : systemText);
}

}  // namespace invoiceprint
