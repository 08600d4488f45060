// GBK bytes from readable UTF-8 and back, for tests that write their fixtures in UTF-8.
#ifndef INVOICEPRINT_TESTS_SUPPORT_GBKTEXT_H
#define INVOICEPRINT_TESTS_SUPPORT_GBKTEXT_H

#include <iconv.h>

#include <stdexcept>
#include <string>

namespace testsupport {

// text converted from one character set to another; throws when it does not convert.
inline std::string Convert(const std::string &text, const char *to, const char *from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
    std::string out(text.size() * 4 + 4, '\0');
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    char *o = &out[0];
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) throw std::runtime_error("iconv: text does not convert");
    out.resize(out.size() - outLeft);
    return out;
}

// The GBK bytes of a UTF-8 text.
inline std::string Gbk(const std::string &utf8) { return Convert(utf8, "GBK", "UTF-8"); }
// The UTF-8 text of GBK bytes.
inline std::string Utf8(const std::string &gbk) { return Convert(gbk, "UTF-8", "GBK"); }

}  // namespace testsupport

#endif  // INVOICEPRINT_TESTS_SUPPORT_GBKTEXT_H
