#include "GbkText.h"

#include <iconv.h>

#include <array>

namespace invoiceprint {
namespace {

// One conversion descriptor per direction for the whole run; iconv_open is too slow to call for
// every character of a page.
class CIconv {
public:
    CIconv(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~CIconv() {
        if (Valid()) iconv_close(cd_);
    }
    CIconv(const CIconv &) = delete;
    CIconv &operator=(const CIconv &) = delete;

    // Converts all of in, or returns false (nothing partial is kept).
    bool Convert(const std::string &in, std::string &out) {
        if (!Valid()) return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::array<char, 16> buffer{};
        char *src = const_cast<char *>(in.data());
        size_t srcLeft = in.size();
        char *dst = buffer.data();
        size_t dstLeft = buffer.size();
        if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0) {
            return false;
        }
        out.assign(buffer.data(), buffer.size() - dstLeft);
        return true;
    }

private:
    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_;
};

}  // namespace

std::string GbkCharToUtf8(const std::string &gbk) {
    static CIconv toUtf8("UTF-8", "GBK");
    std::string out;
    if (gbk.empty() || !toUtf8.Convert(gbk, out)) return std::string(gbk.size(), '?');
    return out;
}

char32_t GbkCharToCodePoint(const std::string &gbk) {
    static CIconv toUtf32("UTF-32LE", "GBK");
    std::string out;
    if (gbk.empty() || !toUtf32.Convert(gbk, out) || out.size() != 4) return 0;
    const auto byte = [&out](int i) { return static_cast<char32_t>(static_cast<unsigned char>(out[i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

}  // namespace invoiceprint
