// The hexadecimal text of a template command row into its bytes. The first input byte chooses
// the room given (0..99 bytes, in a heap block of exactly that size so one byte too many is
// caught); the rest is the text. The bytes must be what the rule says, worked out in another
// way than the parser's own loop: every "0x" or "0X" is struck out of the text first, everything
// that is not a hex digit after it, and the digits left are read two at a time by strtoul.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "layout/CommandRows.h"

namespace {

// A command row's text is a template value of at most 200 bytes; room for some slack.
constexpr size_t kMaxInput = 1024;

std::vector<uint8_t> ExpectedBytes(const std::string &text) {
    // Prefixes are struck out left to right, each "0x" where the scan finds it ("00x1" keeps its
    // first zero), and the scan goes on after it.
    std::string unprefixed;
    for (size_t at = 0; at < text.size();) {
        const size_t prefix = text.find_first_of("xX", at);
        if (prefix == std::string::npos) {
            unprefixed += text.substr(at);
            break;
        }
        if (prefix > at && text[prefix - 1] == '0') {
            unprefixed += text.substr(at, prefix - 1 - at);
        } else {
            unprefixed += text.substr(at, prefix + 1 - at);
        }
        at = prefix + 1;
    }
    std::string digits;
    for (char c : unprefixed) {
        if (std::strchr("0123456789abcdefABCDEF", c) != nullptr && c != '\0') digits += c;
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > kMaxInput) return 0;
    const int room = data[0] % 100;
    const size_t textLength = size - 1;
    auto text = std::make_unique<char[]>(textLength);
    if (textLength > 0) std::memcpy(text.get(), data + 1, textLength);
    auto out = std::make_unique<uint8_t[]>(static_cast<size_t>(room));

    int capacity = room;
    const int result = invoiceprint::ParseHexBytes(text.get(), static_cast<int>(textLength), out.get(), capacity);
    if (result != 0 && result != -1) std::abort();
    if (capacity < 0 || capacity > room) std::abort();

    const std::vector<uint8_t> expected = ExpectedBytes(std::string(text.get(), textLength));
    const bool fits = expected.size() <= static_cast<size_t>(room);
    if ((result == 0) != fits) std::abort();
    // A text that does not fit fills the room with its first bytes.
    const size_t kept = fits ? expected.size() : static_cast<size_t>(room);
    if (static_cast<size_t>(capacity) != kept) std::abort();
    if (kept > 0 && std::memcmp(out.get(), expected.data(), kept) != 0) std::abort();
    return 0;
}
