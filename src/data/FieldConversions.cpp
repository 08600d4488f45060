#include "data/FieldConversions.h"

#include <cstring>
#include <limits>

namespace invoiceprint {
namespace {

// Far beyond every field's range, and far below what a 64-bit value can hold: numbers of any
// length saturate here instead of overflowing.
constexpr int64_t kSaturation = int64_t{1} << 40;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Accumulates the digits from *p up to end or the first other character, saturating.
int64_t ReadDigits(const char *&p, const char *end) {
    int64_t value = 0;
    for (; p != end && IsDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        if (value > kSaturation) value = kSaturation;
    }
    return value;
}

// Blanks, a sign and digits within [p, end), as ReadDecimal reads them.
int64_t ReadSignedDecimal(const char *p, const char *end) {
    while (p != end && IsBlank(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    const int64_t magnitude = ReadDigits(p, end);
    return negative ? -magnitude : magnitude;
}

template <typename T>
T Clamp(int64_t value) {
    if (value < static_cast<int64_t>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (value > static_cast<int64_t>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// A value for a 32-bit record field that is printed and compared as unsigned: 0..4294967295
// comes through bit for bit (above 2147483647 the signed field holds it as a negative number),
// larger values stay at 4294967295 instead of wrapping to a small one, and negative values
// keep their signed reading, held at its low end.
int32_t ToRecordField(int64_t value) {
    if (value < 0) return Clamp<int32_t>(value);
    const uint32_t held = Clamp<uint32_t>(value);
    int32_t bits;
    std::memcpy(&bits, &held, sizeof bits);
    return bits;
}

void StoreBigEndian(uint32_t value, uint8_t *out) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

}  // namespace

int PackBcd(const char *text, uint8_t *out, size_t width) {
    if (text == nullptr) return 0;
    // The digits are cut before the odd-length padding, so a date or number that is too long
    // keeps its leading (most significant) digits in place.
    const size_t length = strnlen(text, 2 * width);
    const size_t pad = length % 2;
    auto digitAt = [&](size_t index) -> int {
        if (index < pad) return 0;
        const char c = text[index - pad];
        return IsDigit(c) ? c - '0' : -1;
    };
    int written = 0;
    for (size_t i = 0; i < length + pad; i += 2) {
        const int high = digitAt(i);
        const int low = digitAt(i + 1);
        if (high < 0 || low < 0) return -1;
        out[written++] = static_cast<uint8_t>(high << 4 | low);
    }
    return written;
}

void SplitFiscalCode(const char *text, uint8_t out[8]) {
    std::memset(out, 0, 8);
    if (text == nullptr) return;
    constexpr size_t kHalf = 10;
    const size_t length = std::strlen(text);
    const size_t half = length < kHalf ? length : kHalf;
    StoreBigEndian(Clamp<uint32_t>(ReadSignedDecimal(text, text + half)), out);
    StoreBigEndian(Clamp<uint32_t>(ReadSignedDecimal(text + length - half, text + length)), out + 4);
}

int32_t AmountToFen(const char *text) {
    if (text == nullptr) return 0;
    const char *p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    const int64_t yuan = ReadDigits(p, nullptr);
    // The figures after the point are tenths and hundredths of a yuan: "12.5" is 12 yuan 50 fen.
    int64_t fen = 0;
    if (const char *point = std::strchr(text, '.')) {
        if (IsDigit(point[1])) {
            fen = (point[1] - '0') * 10;
            if (IsDigit(point[2])) fen += point[2] - '0';
        }
    }
    const int64_t total = yuan * 100 + fen;
    return ToRecordField(negative ? -total : total);
}

int32_t ReadDecimal(const char *text) {
    if (text == nullptr) return 0;
    return ToRecordField(ReadSignedDecimal(text, nullptr));
}

size_t CopyTextField(char *field, size_t fieldSize, const char *text) {
    if (fieldSize == 0) return 0;
    std::memset(field, 0, fieldSize);
    if (text == nullptr) return 0;
    const size_t limit = fieldSize - 1;
    size_t length = 0;
    while (text[length] != '\0') {
        const bool lead = static_cast<unsigned char>(text[length]) > 0x80;
        // A lead byte at the very end of the text is half a character as well: it stays out.
        if (lead && text[length + 1] == '\0') break;
        const size_t width = lead ? 2 : 1;
        if (length + width > limit) break;
        length += width;
    }
    std::memcpy(field, text, length);
    // The host's text is only ever text: a control byte would reach the printer as a command
    // (ESC p opens the cash drawer, GS V cuts the form), so each one is printed as a space.
    // GBK never uses them as the second byte of a character, so no character changes.
    for (size_t i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(field[i]);
        if (byte < 0x20 || byte == 0x7F) field[i] = ' ';
    }
    return length;
}

}  // namespace invoiceprint
