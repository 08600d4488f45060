// Packing the issue date and time the host gives into the form the invoice layout reads.
#include "engine/DateTimePacking.h"

namespace invoiceprint {

namespace {
uint32_t DecodeBcd(uint8_t b) { return static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0F)); }
}  // namespace

uint32_t PackDateTime(const uint8_t bcd[6]) {
    return (DecodeBcd(bcd[1]) << 20) + (DecodeBcd(bcd[2]) << 16) + (DecodeBcd(bcd[3]) << 11) +
           (DecodeBcd(bcd[4]) << 6) + DecodeBcd(bcd[5]);
}

}  // namespace invoiceprint
