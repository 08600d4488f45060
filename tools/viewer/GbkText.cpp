// The viewer's GBK characters, through the tools' one converter.
#include "GbkText.h"

#include "TextCodec.h"

namespace invoiceprint {

std::string GbkCharToUtf8(const std::string &gbk) {
    std::string out;
    size_t bad = 0;
    if (gbk.empty() || !GbkToUtf8Strict(gbk, &out, &bad)) return std::string(gbk.size(), '?');
    return out;
}

char32_t GbkCharToCodePoint(const std::string &gbk) {
    std::u32string points;
    if (gbk.empty() || !GbkToCodePoints(gbk, &points) || points.size() != 1) return 0;
    return points[0];
}

}  // namespace invoiceprint
