// Conversion of the printer's GBK bytes for display: to UTF-8 for the terminal and to Unicode
// code points for the glyph lookup.
#ifndef INVOICEPRINT_TOOLS_VIEWER_GBKTEXT_H
#define INVOICEPRINT_TOOLS_VIEWER_GBKTEXT_H

#include <cstdint>
#include <string>

namespace invoiceprint {

// The UTF-8 text of one GBK character (one byte 0x20..0x7E, or a lead byte and its trail).
// A character the code page does not map becomes "?" per byte, so it still fills as many
// terminal columns as it takes bytes on the line.
std::string GbkCharToUtf8(const std::string &gbk);

// The Unicode code point of one GBK character; 0 when the code page does not map it.
char32_t GbkCharToCodePoint(const std::string &gbk);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_VIEWER_GBKTEXT_H
