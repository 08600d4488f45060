// Conversions between the terminal's UTF-8 and the library's GBK (code page 936), through iconv.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_TEXTCODEC_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_TEXTCODEC_H

#include <string>

namespace invoiceprint {

// Converts UTF-8 text to GBK. Returns false, with a one-line reason in error, when the text is not
// valid UTF-8 or holds a character GBK cannot write; *out is then unspecified.
bool Utf8ToGbk(const std::string &utf8, std::string *out, std::string *error);

// Converts GBK text to UTF-8. A byte sequence that is not GBK becomes "\xNN" escapes, one per
// byte, so a message is always shown and nothing is hidden.
std::string GbkToUtf8Text(const std::string &gbk);

// Strict form of GbkToUtf8Text: false at the first byte that does not start a valid GBK character,
// with its offset in *badOffset.
bool GbkToUtf8Strict(const std::string &gbk, std::string *out, size_t *badOffset);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_TEXTCODEC_H
