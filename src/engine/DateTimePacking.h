// The issue date's packed form, the one the invoice layout unpacks.
#ifndef INVOICEPRINT_ENGINE_DATETIMEPACKING_H
#define INVOICEPRINT_ENGINE_DATETIMEPACKING_H

#include <cstdint>

namespace invoiceprint {

// Packs six BCD bytes (century, year, month, day, hour, minute) into
// YY << 20 | MM << 16 | DD << 11 | hh << 6 | mm. Each byte is decoded as
// (high nibble x 10 + low nibble) kept to 8 bits; the century byte is ignored. Values out of
// their ranges overlap the neighbouring fields, as the layout expects of a bad date.
uint32_t PackDateTime(const uint8_t bcd[6]);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_ENGINE_DATETIMEPACKING_H
