// Text operations of the page layouts: placing a text into a row, cutting a text into lines
// without splitting a two-byte character, and fitting a text to a printed line by print units.
//
// Texts are GBK byte strings. A byte above 0x80 starts a two-byte character (its second byte may
// be any value); every cut that would end after the first byte of such a character is moved one
// byte earlier. Nothing here allocates; every write stays inside the row or line it is given.
#ifndef INVOICEPRINT_LAYOUT_TEXTOPS_H
#define INVOICEPRINT_LAYOUT_TEXTOPS_H

#include <array>
#include <cstdint>

#include "common/GbkBytes.h"

namespace invoiceprint {

// A writable run of bytes: one page row's text (lineWidth bytes) or a row image. A default
// TextRow is empty and takes no bytes.
struct TextRow {
    uint8_t *bytes = nullptr;
    int size = 0;
};

enum TextAlign : int { AlignLeft = 0, AlignCentre = 1, AlignRight = 2 };

// Wrapped lines: at most kWrappedLineCount lines of at most kWrappedLineSize - 1 bytes, each
// NUL-terminated.
constexpr int kWrappedLineCount = 10;
constexpr int kWrappedLineSize = 256;
using WrappedLines = std::array<std::array<char, kWrappedLineSize>, kWrappedLineCount>;

// Print units of a line for FitByUnits: 42 columns of 10 units.
constexpr int kUnitColumns = 42;
constexpr int kUnitsPerColumn = 10;
constexpr int kUnitsPerHanzi = 16;
// The most bytes a unit-fitted piece can take: 26 two-byte characters.
constexpr int kUnitLineEnd = 52;

// True when b starts a two-byte character (the printed-text rule of common/GbkBytes.h).
inline bool IsLeadByte(uint8_t b) { return StartsPrintedPair(b); }

// 1 when the first n bytes of text end on the first byte of a two-byte character, else 0
// (also 0 when text is shorter than n bytes).
int EndsInsideDoubleByte(const char *text, int n);

// The largest cut of at most n bytes of text[0, length) that splits no character.
int CharBoundaryCut(const char *text, int length, int n);

// Places length bytes of text into the line [start, end) of row: align AlignLeft at start,
// AlignCentre midway (rounded toward start), any other value against end. A text longer than end
// bytes is cut to end bytes at a character boundary first. Nothing is written, and end is still
// returned, when start == end, length == 0, end == 0 or the position falls outside [0, end).
// Whatever the arguments, bytes land only inside [0, row.size): a text reaching past the row is
// clipped there at a character boundary. No terminator is written.
// Returns end, or -1 when start > end.
int PlaceText(TextRow row, int end, int start, const char *text, int length, int align);

// Cuts the NUL-terminated text into at most maxLines lines (never more than kWrappedLineCount)
// of width bytes, each cut moved back one byte where it would split a character. The first line
// also gets room for a leading label: the bytes up to and including the first ":" when the text
// holds one and does not hold "日期", else up to and including the first "：". A line never
// exceeds kWrappedLineSize - 1 bytes; a longer cut continues on the next line. Every line of lines
// is an empty string first; a produced line is its bytes and a NUL (the bytes past a line's NUL
// are left as they were). An empty text gives one empty line.
// Returns the number of lines, or -1 when text is left over and allowTruncate is false (text
// left over is otherwise dropped).
int WrapText(const char *text, WrappedLines &lines, int width, int maxLines, bool allowTruncate);

// The number of bytes of the NUL-terminated text that fit a 420-unit printed line from
// startColumn: 10 units per single byte, 16 per two-byte character (a byte above 0x80 starts
// one, as everywhere else). 0 from column 42 on.
int FitByUnits(const char *text, int startColumn);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_LAYOUT_TEXTOPS_H
