// The issue date's forms. The page prints the date through the packed form, whose field widths
// decide what a bad date looks like on paper; the round trip is written here once.
#include "data/IssueDate.h"

namespace invoiceprint {
namespace {

uint32_t DecodeBcd(uint8_t b) { return static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0F)); }

}  // namespace

uint8_t ToBcdByte(uint32_t value) {
    uint32_t v = value & 0xFF;
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

uint32_t PackIssueDate(const IssueDateBcd &bcd) {
    return (DecodeBcd(bcd[1]) << 20) + (DecodeBcd(bcd[2]) << 16) + (DecodeBcd(bcd[3]) << 11) +
           (DecodeBcd(bcd[4]) << 6) + DecodeBcd(bcd[5]);
}

IssueDateDigits UnpackIssueDate(uint32_t packed) {
    return {0x20,
            ToBcdByte(packed >> 20),
            ToBcdByte((packed >> 16) & 0xF),
            ToBcdByte((packed >> 11) & 0x1F),
            ToBcdByte((packed >> 6) & 0x1F),
            ToBcdByte(packed & 0x3F)};
}

IssueDateDigits PrintedIssueDate(const IssueDateBcd &bcd) { return UnpackIssueDate(PackIssueDate(bcd)); }

}  // namespace invoiceprint
