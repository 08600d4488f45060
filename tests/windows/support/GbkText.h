// GBK bytes from readable UTF-8 and back, for the Windows builds of the tests: the same calls as
// tests/support/GbkText.h, through the system's code page 936 instead of iconv. The Windows test
// build puts tests/windows/ before tests/ on the include path, so this file is the one found.
#ifndef INVOICEPRINT_TESTS_SUPPORT_GBKTEXT_H
#define INVOICEPRINT_TESTS_SUPPORT_GBKTEXT_H

#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace testsupport {

inline UINT CodePage(const char *name) {
    if (std::strcmp(name, "GBK") == 0) return 936;
    if (std::strcmp(name, "UTF-8") == 0) return CP_UTF8;
    throw std::runtime_error(std::string("no code page for ") + name);
}

// text converted from one character set ("GBK" or "UTF-8") to another; throws when it does not
// convert.
inline std::string Convert(const std::string &text, const char *to, const char *from) {
    if (text.empty()) return text;
    const int length = static_cast<int>(text.size());
    const int wideSize = MultiByteToWideChar(CodePage(from), MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wideSize <= 0) throw std::runtime_error("text does not convert");
    std::wstring wide(static_cast<size_t>(wideSize), L'\0');
    MultiByteToWideChar(CodePage(from), MB_ERR_INVALID_CHARS, text.data(), length, &wide[0], wideSize);
    BOOL lossy = FALSE;
    const UINT target = CodePage(to);
    BOOL *lossyOut = target == CP_UTF8 ? nullptr : &lossy;
    const int size = WideCharToMultiByte(target, 0, wide.data(), wideSize, nullptr, 0, nullptr, lossyOut);
    if (size <= 0 || lossy) throw std::runtime_error("text does not convert");
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(target, 0, wide.data(), wideSize, &out[0], size, nullptr, nullptr);
    return out;
}

inline std::string Gbk(const std::string &utf8) { return Convert(utf8, "GBK", "UTF-8"); }
inline std::string Utf8(const std::string &gbk) { return Convert(gbk, "UTF-8", "GBK"); }

}  // namespace testsupport

#endif  // INVOICEPRINT_TESTS_SUPPORT_GBKTEXT_H
