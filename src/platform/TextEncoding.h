// Conversions between GBK (code page 936), the library's text, and UTF-8, the text of most hosts
// and of the terminal.
#ifndef INVOICEPRINT_PLATFORM_TEXTENCODING_H
#define INVOICEPRINT_PLATFORM_TEXTENCODING_H

#include <string>

namespace invoiceprint {

// GBK bytes as UTF-8, for showing; a byte sequence that is no GBK character becomes '?'.
std::string GbkToUtf8(const char *gbkText);

// UTF-8 as GBK bytes. false, with *gbk left empty, when the text is not valid UTF-8 or holds a
// character that GBK has no code for: a text is stored whole or not at all.
bool Utf8ToGbk(const char *utf8Text, std::string *gbk);

// A device name or file path given in UTF-8 as the bytes the plain (GBK) form of the same
// command takes: unchanged where file names are bytes (POSIX), converted to GBK where the library
// reads its paths as GBK (Windows). false, with *path left empty, for a null text and, where it
// converts, for a text that is not UTF-8 or holds a character GBK has no code for.
bool Utf8PathToHostPath(const char *utf8Path, std::string *path);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_TEXTENCODING_H
