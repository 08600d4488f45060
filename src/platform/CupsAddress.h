// The address of a print queue as it stands in a device name after "LPT:": "cups://QUEUE" on the
// machine's own print server, or "cups://HOST[:PORT]/QUEUE" on another one (PORT 1..65535,
// 631 unless given; HOST as in a tcp:// address: a name, an IPv4 address or an IPv6 address in
// brackets).
#ifndef INVOICEPRINT_PLATFORM_CUPSADDRESS_H
#define INVOICEPRINT_PLATFORM_CUPSADDRESS_H

#include <cstdint>
#include <string>

namespace invoiceprint {

constexpr uint16_t kIppPort = 631;
// The print server's own limit on a queue's name.
constexpr size_t kMaxQueueNameLength = 127;

struct CupsAddress {
    bool defaultServer = true;  // no HOST: the server the machine's print client settings name
    std::string host;           // without the brackets of an IPv6 address; empty for the default
    uint16_t port = kIppPort;
    std::string queue;
};

// True when path names a print queue (it begins with "cups://"), well formed or not.
bool IsCupsDevicePath(const std::string &path);

// Parses "cups://QUEUE" and "cups://HOST[:PORT]/QUEUE". false for anything else: an empty
// queue, a queue name longer than 127 bytes or holding a byte the print server refuses in one
// (anything but printable ASCII, and space, '/', '\\', '#', '\'', '"', ','), a malformed host or
// port, or a path of more than one part.
bool ParseCupsAddress(const std::string &path, CupsAddress *address);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_CUPSADDRESS_H
