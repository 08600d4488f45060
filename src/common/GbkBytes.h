// The byte rules of GBK text, named by what each is for. The library reads and writes GBK byte by
// byte; two rules are in use and they differ on purpose:
//   - printed text (cutting, measuring, wrapping on the page) treats every byte above 0x80 as the
//     start of a two-byte character, whatever follows it, so a cut never ends after the first byte
//     of one;
//   - reading a template (and decoding what reaches the printer) counts a pair only where a real
//     GBK lead byte (0x81..0xFE) is followed by a real trail byte (0x40..0xFE without 0x7F), so a
//     "[" or "=" after a stray high byte is still seen.
#ifndef INVOICEPRINT_COMMON_GBKBYTES_H
#define INVOICEPRINT_COMMON_GBKBYTES_H

#include <cstddef>
#include <cstdint>

namespace invoiceprint {

// Printed text: true when b starts a two-byte character on the page.
inline bool StartsPrintedPair(uint8_t b) { return b > 0x80; }

// GBK proper: a lead byte, and a byte that may follow one.
inline bool IsGbkLeadByte(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
inline bool IsGbkTrailByte(uint8_t b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// GBK proper: the length of the character at text[i] in a text of length bytes, 2 for a lead
// byte followed by a trail byte, else 1.
inline size_t GbkCharLength(const char *text, size_t i, size_t length) {
    return i + 1 < length && IsGbkLeadByte(static_cast<uint8_t>(text[i])) &&
                   IsGbkTrailByte(static_cast<uint8_t>(text[i + 1]))
               ? 2
               : 1;
}

}  // namespace invoiceprint

#endif  // INVOICEPRINT_COMMON_GBKBYTES_H
