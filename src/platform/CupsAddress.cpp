#include "platform/CupsAddress.h"

#include "platform/TcpAddress.h"

namespace invoiceprint {
namespace {

constexpr char kScheme[] = "cups://";
constexpr size_t kSchemeLength = sizeof kScheme - 1;

// What the print server takes in a queue's name: printable ASCII less the bytes it refuses
// there, since they would end or split the name in its addresses and its lists.
bool IsQueueNameByte(char c) {
    if (c <= 0x20 || c >= 0x7F) return false;
    return c != '/' && c != '\\' && c != '#' && c != '\'' && c != '"' && c != ',';
}

bool IsQueueName(const std::string &name) {
    if (name.empty() || name.size() > kMaxQueueNameLength) return false;
    for (char c : name) {
        if (!IsQueueNameByte(c)) return false;
    }
    return true;
}

}  // namespace

bool IsCupsDevicePath(const std::string &path) { return path.compare(0, kSchemeLength, kScheme) == 0; }

bool ParseCupsAddress(const std::string &path, CupsAddress *address) {
    if (!IsCupsDevicePath(path)) return false;
    const std::string rest = path.substr(kSchemeLength);
    CupsAddress parsed;
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) {
        parsed.queue = rest;
    } else {
        TcpAddress server;
        if (!ParseHostAndPort(rest.substr(0, slash), kIppPort, &server)) return false;
        parsed.defaultServer = false;
        parsed.host = server.host;
        parsed.port = server.port;
        parsed.queue = rest.substr(slash + 1);
    }
    if (!IsQueueName(parsed.queue)) return false;
    *address = parsed;
    return true;
}

}  // namespace invoiceprint
