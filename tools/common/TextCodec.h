// Conversions between the terminal's UTF-8 and the library's GBK (code page 936) for the tools
// (invoice-print and the virtual printer), on the library's one iconv converter. Each thread
// keeps one converter per direction, so converting a page character by character stays cheap.
#ifndef INVOICEPRINT_TOOLS_COMMON_TEXTCODEC_H
#define INVOICEPRINT_TOOLS_COMMON_TEXTCODEC_H

#include <string>

namespace invoiceprint {

// Converts UTF-8 text to GBK. Returns false, with a one-line reason in error, when the text is not
// valid UTF-8 or holds a character GBK cannot write; *out is then unspecified.
bool Utf8ToGbk(const std::string &utf8, std::string *out, std::string *error);

// Converts GBK text to UTF-8. A byte sequence that is not GBK becomes "\xNN" escapes, one per
// byte, so a message is always shown and nothing is hidden.
std::string GbkToUtf8Text(const std::string &gbk);

// The tools' shorthands for their own texts: Gbk of a UTF-8 literal known to convert (what does
// not convert is left out as Utf8ToGbk leaves it), Utf8 of GBK text as GbkToUtf8Text gives it.
std::string Gbk(const std::string &utf8);
std::string Utf8(const std::string &gbk);

// Strict form of GbkToUtf8Text: false at the first byte that does not start a valid GBK character,
// with its offset in *badOffset.
bool GbkToUtf8Strict(const std::string &gbk, std::string *out, size_t *badOffset);

// The Unicode code points of GBK text; false when it is not all GBK (*out is then unspecified).
bool GbkToCodePoints(const std::string &gbk, std::u32string *out);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_COMMON_TEXTCODEC_H
