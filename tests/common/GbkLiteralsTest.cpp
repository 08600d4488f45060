// Every GBK constant of the library decodes to the text written beside it.
#include <gtest/gtest.h>

#include <string>

#include "common/GbkLiteralTable.h"
#include "support/GbkText.h"

namespace {

TEST(GbkLiterals, EveryConstantDecodesToItsText) {
    for (const auto &entry : invoiceprint::gbk::kAllLiterals) {
        EXPECT_EQ(testsupport::Utf8(entry.gbk), entry.utf8) << entry.name;
    }
}

}  // namespace
