// Every GBK constant of the library decodes to the text written beside it.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "common/GbkLiterals.h"

namespace {

std::string GbkToUtf8(const std::string &gbk) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    EXPECT_NE(cd, (iconv_t)-1);
    std::string out(gbk.size() * 3 + 4, '\0');
    char *in = const_cast<char *>(gbk.data());
    size_t inLeft = gbk.size();
    char *o = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    EXPECT_NE(r, (size_t)-1) << "not GBK";
    out.resize(out.size() - outLeft);
    return out;
}

TEST(GbkLiterals, EveryConstantDecodesToItsText) {
    for (const auto &entry : invoiceprint::gbk::kAllLiterals) {
        EXPECT_EQ(GbkToUtf8(entry.gbk), entry.utf8) << entry.name;
    }
}

}  // namespace
