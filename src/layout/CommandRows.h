// The template's printer command rows: raw bytes, written in the template as hexadecimal text,
// inserted as rows of their own into a fixed-length invoice page.
#ifndef INVOICEPRINT_LAYOUT_COMMANDROWS_H
#define INVOICEPRINT_LAYOUT_COMMANDROWS_H

#include <cstdint>

#include "layout/PageModel.h"
#include "template/PrintTemplate.h"
#include "template/TemplateSchema.h"

namespace invoiceprint {

// The work area of one command row.
constexpr int kCommandBytesCapacity = static_cast<int>(kTemplateCommandByteLimit);

// Decodes the hexadecimal text[0, textLength): "0x"/"0X" is skipped, every other non-digit is
// ignored and does not break a pair, a trailing odd digit is dropped. capacity holds the room in
// out on entry and the bytes written on return. Returns 0, or -1 when the text holds more than
// capacity bytes (capacity then counts those written before).
int ParseHexBytes(const char *text, int textLength, uint8_t *out, int &capacity);

// Inserts config's command rows, the 15th entry first: each entry with a row and
// bytes that parse into the 80-byte work area becomes a row of its bytes (at most lineWidth of
// them, padded with spaces) before page row `row`; the rows from there on move down one and
// linesUsed grows by one. Entries whose bytes do not parse are skipped. Returns 0, or -2 when an
// entry's row is negative or beyond linesUsed, or the page has no row left.
int InsertCommandLines(const PrintTemplate &config, const PageRows &rows, int rowCount, LayoutState &state);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_LAYOUT_COMMANDROWS_H
