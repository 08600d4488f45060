// The address of a network printer as it stands in a device name after "LPT:":
// "tcp://HOST[:PORT]", where HOST is an IPv4 address, an IPv6 address in brackets, or a host
// name, and PORT (1..65535) defaults to 9100, the raw printing port.
#ifndef INVOICEPRINT_PLATFORM_TCPADDRESS_H
#define INVOICEPRINT_PLATFORM_TCPADDRESS_H

#include <cstdint>
#include <string>

#include "platform/Env.h"

namespace invoiceprint {

constexpr uint16_t kRawPrintPort = 9100;

struct TcpAddress {
    std::string host;      // without the brackets of an IPv6 address
    uint16_t port = kRawPrintPort;
    bool bracketed = false;  // written as "[...]": must be an IPv6 address, never looked up
};

// True when path names a network printer (it begins with "tcp://"), well formed or not.
bool IsTcpDevicePath(const std::string &path);

// Parses "tcp://HOST[:PORT]". false for anything else: no host, an empty or unbalanced bracket,
// a bare IPv6 address (its colons would be ambiguous with the port), a port that is not a decimal
// number from 1 to 65535, a path, query or user part after the host, or a byte that no host name
// holds. Whether a bracketed host is a valid IPv6 address is left to the connect.
bool ParseTcpAddress(const std::string &path, TcpAddress *address);

// The "HOST[:PORT]" part alone, by the same rules, with defaultPort when no port is given.
bool ParseHostAndPort(const std::string &text, uint16_t defaultPort, TcpAddress *address);

// "HOST[:PORT]" or "[IPV6][:PORT]" taken apart before either part is judged: the one reading of
// a host and port, for device names here and for the address a tool listens on.
struct HostPortText {
    std::string host;        // without the brackets
    std::string port;        // what follows the colon, as written
    bool bracketed = false;  // written as "[...]"
    bool hasPort = false;    // a colon follows the host
};

// false for an unbalanced bracket, anything but ":PORT" after "]", or a second colon in a text
// without brackets (a bare IPv6 address, whose colons would be ambiguous with the port). Neither
// part is checked here: an empty host or port is the caller's to refuse.
bool SplitHostAndPort(const std::string &text, HostPortText *parts);

// A port written in decimal digits (at most five, no sign or blank) from 1, or from 0 when
// zeroAllowed (a listener's "any free port"), to 65535.
bool ParsePortNumber(const std::string &digits, bool zeroAllowed, uint16_t *port);

// Why a network printer at path ("tcp://...") did not take the connection, in the words every
// back end gives: a bad address when path does not parse, else from status as a back end's
// ConnectTcp gives it (InvalidArgument, NotFound, TimedOut after timeoutMs, or the connect's own
// failure: refused when the system said the connection was refused, else systemText, the
// system's words for it).
std::string TcpConnectFailure(const std::string &path, const PlatformStatus &status, uint64_t timeoutMs, bool refused,
                              const std::string &systemText);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_TCPADDRESS_H
