// Conversions from the host's document texts to record fields: BCD digits, the two halves of the
// fiscal code, amounts in fen, decimal numbers and GBK text fields.
#ifndef INVOICEPRINT_DATA_FIELDCONVERSIONS_H
#define INVOICEPRINT_DATA_FIELDCONVERSIONS_H

#include <cstddef>
#include <cstdint>

namespace invoiceprint {

// Packs the decimal digits of text into out, two digits a byte with the first in the high four
// bits; a text of odd length gets a "0" in front. At most width bytes are written: a text of more
// than 2 * width characters is cut to its first 2 * width. Returns the number of bytes written,
// or -1 at the first pair holding a character that is not an ASCII digit (the bytes before it
// stay written). A null text writes nothing and returns 0.
int PackBcd(const char *text, uint8_t *out, size_t width);

// Writes 8 bytes: the first 10 characters of text (all of it when shorter) as a big-endian
// unsigned 32-bit number, then the last 10 characters likewise. Each half is read as by
// ReadDecimal and held to 0..4294967295. A null text gives 8 zero bytes.
void SplitFiscalCode(const char *text, uint8_t out[8]);

// An amount text in yuan as fen: an optional "-" for the whole amount, the yuan digits, and
// after the first "." up to two digits of the decimal fraction ("12.5" is 1250, "0.07" is 7,
// "1.239" is 123, "-0.50" is -50). Reading stops at the first other character; no digits give 0;
// a null text gives 0.
//
// Both readers fill 32-bit record fields that are printed and compared as unsigned, so the
// whole range 0..4294967295 comes through exactly: "42949672.95" is 4294967295 fen, held in the
// signed result as -1. A larger value is held at 4294967295, never wrapped. A negative text
// keeps its signed value ("-3" is -300 fen), held at -2147483648.
int32_t AmountToFen(const char *text);

// Optional leading blanks, an optional sign and decimal digits up to the first other character,
// as a 32-bit integer held as AmountToFen's are; no digits and a null text give 0.
int32_t ReadDecimal(const char *text);

// Copies text into a text field of fieldSize bytes (fieldSize - 1 bytes of text and a NUL) and
// zero-fills the rest. A longer text is cut so that the field never ends in the first byte of a
// two-byte character (a byte above 0x80 starts one). Control bytes (0x01..0x1F, 0x7F) are
// copied as spaces, so a host's text never reaches the printer as a command. A null text leaves
// the field all zero. Returns the number of text bytes copied.
size_t CopyTextField(char *field, size_t fieldSize, const char *text);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DATA_FIELDCONVERSIONS_H
