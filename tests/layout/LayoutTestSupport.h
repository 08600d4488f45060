// Helpers of the layout tests: GBK texts written as UTF-8, and a clean template per test.
#ifndef INVOICEPRINT_TESTS_LAYOUT_LAYOUTTESTSUPPORT_H
#define INVOICEPRINT_TESTS_LAYOUT_LAYOUTTESTSUPPORT_H

#include <iconv.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "template/PrintTemplate.h"

namespace invoiceprint {
namespace test {

inline std::string Convert(const std::string &text, const char *to, const char *from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
    std::string out(text.size() * 2 + 8, '\0');
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    char *outPtr = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) throw std::runtime_error("iconv: " + text);
    out.resize(out.size() - outLeft);
    return out;
}

// The GBK bytes of a UTF-8 text.
inline std::string Gbk(const std::string &utf8) { return Convert(utf8, "GBK", "UTF-8"); }
// The UTF-8 text of GBK bytes.
inline std::string Utf8(const std::string &gbk) { return Convert(gbk, "UTF-8", "GBK"); }

template <size_t N>
void SetText(char (&field)[N], const std::string &utf8) {
    std::string bytes = Gbk(utf8);
    if (bytes.size() >= N) throw std::length_error("template text too long");
    std::memset(field, 0, N);
    std::memcpy(field, bytes.data(), bytes.size());
}

// Resets the process-wide template to all zero.
inline PrintTemplate &FreshTemplate() {
    TheTemplate() = PrintTemplate{};
    return TheTemplate();
}

}  // namespace test
}  // namespace invoiceprint

#endif  // INVOICEPRINT_TESTS_LAYOUT_LAYOUTTESTSUPPORT_H
