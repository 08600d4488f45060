/*
 * Reads a printer address in stages: the scheme is stripped, the rest is split into host and port
 * text, and only then are the host's bytes and the port's digits judged. Each stage fills a local
 * result and copies it out on success, so a false return leaves the caller's output untouched. The
 * failure text parses the path again to name the host and port that were tried.
 */
#include "platform/TcpAddress.h"

namespace invoiceprint {
namespace {

constexpr char kScheme[] = "tcp://";
// sizeof counts the terminating NUL, so 7 - 1 gives the 6 characters of the scheme.
constexpr size_t kSchemeLength = sizeof kScheme - 1;

// Letters, digits, '-', '.' and '_' (found in the names shops give printers): enough for every
// host name and IPv4 address, and nothing a resolver would read as something else.
bool IsHostNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// Hex digits, ':' and '.' (an embedded IPv4 tail), and '%' with a zone such as "eth0".
bool IsIpv6Byte(char c) { return IsHostNameByte(c) || c == ':' || c == '%'; }

}  // namespace

// A path shorter than the scheme compares unequal, so it needs no length check. The match is
// case-sensitive.
bool IsTcpDevicePath(const std::string &path) { return path.compare(0, kSchemeLength, kScheme) == 0; }

bool ParseTcpAddress(const std::string &path, TcpAddress *address) {
    if (!IsTcpDevicePath(path)) return false;
    return ParseHostAndPort(path.substr(kSchemeLength), kRawPrintPort, address);
}

// "[::1]:80" has its "]" at index 4, so the host is the 3 characters from index 1, "::1", and
// after is ":80".
bool SplitHostAndPort(const std::string &text, HostPortText *parts) {
    HostPortText split;
    std::string after;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) return false;
        split.host = text.substr(1, close - 1);
        split.bracketed = true;
        after = text.substr(close + 1);
        if (!after.empty() && after[0] != ':') return false;
    } else {
        const size_t colon = text.find(':');
        if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos) return false;
        // Without a colon, colon is npos and substr takes the whole text as the host.
        split.host = text.substr(0, colon);
        if (colon != std::string::npos) after = text.substr(colon);
    }
    if (!after.empty()) {
        // A lone trailing colon, as in "host:", gives an empty port with hasPort set;
        // ParsePortNumber then refuses it instead of the default being used.
        split.port = after.substr(1);
        split.hasPort = true;
    }
    *parts = split;
    return true;
}

bool ParsePortNumber(const std::string &digits, bool zeroAllowed, uint16_t *port) {
    // Five digits at most, so the value cannot overflow before it is tested.
    if (digits.empty() || digits.size() > 5) return false;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // Five digits still reach 99999, so the upper bound is needed: "65536" fails here, while
    // "00080" passes as 80.
    if ((value == 0 && !zeroAllowed) || value > 65535) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

bool ParseHostAndPort(const std::string &rest, uint16_t defaultPort, TcpAddress *address) {
    HostPortText parts;
    if (!SplitHostAndPort(rest, &parts) || parts.host.empty()) return false;
    TcpAddress parsed;
    parsed.host = parts.host;
    parsed.bracketed = parts.bracketed;
    parsed.port = defaultPort;
    // This is what refuses a path or user part: "printer/queue" fails on "/" and "me@printer" on
    // "@".
    for (char c : parsed.host) {
        if (!(parsed.bracketed ? IsIpv6Byte(c) : IsHostNameByte(c))) return false;
    }
    if (parts.hasPort && !ParsePortNumber(parts.port, false, &parsed.port)) return false;
    *address = parsed;
    return true;
}

// An unparsable path is reported whatever status says. The three errors named in the switch win
// over refused, which is looked at only for the others.
std::string TcpConnectFailure(const std::string &path, const PlatformStatus &status, uint64_t timeoutMs, bool refused,
                              const std::string &systemText) {
    TcpAddress address;
    if (!ParseTcpAddress(path, &address)) {
        return "bad address: " + path + " is not tcp://HOST[:PORT] (HOST an IPv4 address, an IPv6 address in brackets "
               "or a host name; PORT from 1 to 65535)";
    }
    // The brackets go back on, so an IPv6 host reads "[::1]:9100" and its colons stay apart from
    // the port's.
    const std::string where = (address.bracketed ? "[" + address.host + "]" : address.host) + ":" +
                              std::to_string(address.port);
    switch (status.error) {
    case PlatformError::InvalidArgument: return "bad address: " + address.host + " in brackets is not an IPv6 address";
    case PlatformError::NotFound:
        return "unresolvable: no address is known for the name " + address.host +
               " (check the name, or give the printer's IP address)";
    case PlatformError::TimedOut:
        // Whole seconds, rounded down: 5900 ms is shown as 5.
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
