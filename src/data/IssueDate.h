// An invoice's issue date, in its forms: the host's text "YYYYMMDDhhmm" packed as seven BCD bytes
// into the record (RecordPacking), the packed date-time YY << 20 | MM << 16 | DD << 11 | hh << 6 |
// mm, and the six BCD digit pairs the invoice prints. The printed date is the record's date read
// as numbers and kept to the packed form's field widths: a field out of its range overlaps its
// neighbour there, and the page shows what the packed form holds.
#ifndef INVOICEPRINT_DATA_ISSUEDATE_H
#define INVOICEPRINT_DATA_ISSUEDATE_H

#include <array>
#include <cstdint>

namespace invoiceprint {

// The record's form: century, year, month, day, hour, minute as BCD, and a spare byte.
using IssueDateBcd = uint8_t[7];
// What the page prints, as BCD digit pairs: 0x20 (the century), YY, MM, DD, hh, mm.
using IssueDateDigits = std::array<uint8_t, 6>;

// BCD of value's low 8 bits, meant for 0..99: 59 gives 0x59.
uint8_t ToBcdByte(uint32_t value);

// Packs the BCD bytes 1..5 of bcd (year .. minute). Each byte is decoded as (high nibble x 10 +
// low nibble) kept to 8 bits; the century byte and the spare byte are ignored. Values out of their
// ranges overlap the neighbouring fields.
uint32_t PackIssueDate(const IssueDateBcd &bcd);

// The digits of a packed date-time, each field kept to its width.
IssueDateDigits UnpackIssueDate(uint32_t packed);

// The digits the invoice prints for the record's date: UnpackIssueDate(PackIssueDate(bcd)).
IssueDateDigits PrintedIssueDate(const IssueDateBcd &bcd);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DATA_ISSUEDATE_H
