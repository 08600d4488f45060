// The hexadecimal text of a template command row into its bytes. The first input byte chooses
// the room given (0..99 bytes, in a heap block of exactly that size so one byte too many is
// caught); the rest is the text. For a text without "x" or "X" the bytes must be the text's hex
// digits taken in pairs, whatever else stands between them.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "layout/CommandRows.h"

namespace {

// A command row's text is a template value of at most 200 bytes; room for some slack.
constexpr size_t kMaxInput = 1024;

int DigitValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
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

    bool hasX = false;
    std::vector<uint8_t> expected;
    int pending = -1;
    for (size_t i = 0; i < textLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 'x' || c == 'X') hasX = true;
        const int digit = DigitValue(c);
        if (digit < 0) continue;
        if (pending < 0) {
            pending = digit;
        } else {
            expected.push_back(static_cast<uint8_t>(pending * 16 + digit));
            pending = -1;
        }
    }
    if (hasX) return 0;
    const bool fits = expected.size() <= static_cast<size_t>(room);
    if ((result == 0) != fits) std::abort();
    if (fits && (static_cast<size_t>(capacity) != expected.size() ||
                 (capacity > 0 && std::memcmp(out.get(), expected.data(), expected.size()) != 0))) {
        std::abort();
    }
    return 0;
}
