#include "layout/DateText.h"

#include <gtest/gtest.h>

#include <string>

#include "layout/LayoutTestSupport.h"

namespace invoiceprint {
namespace {

uint32_t Pack(uint32_t yy, uint32_t mm, uint32_t dd, uint32_t hh, uint32_t mi) {
    return yy << 20 | mm << 16 | dd << 11 | hh << 6 | mi;
}

TEST(DateTextTest, PackedDatesRoundTrip) {
    // Every field at its extremes comes back as its own decimal digits.
    const uint32_t dates[][5] = {{10, 4, 6, 9, 5}, {0, 1, 1, 0, 0}, {99, 12, 31, 23, 59}, {25, 2, 28, 12, 30}};
    for (const auto &d : dates) {
        std::array<uint8_t, 6> out{};
        UnpackDateTime(out, Pack(d[0], d[1], d[2], d[3], d[4]));
        EXPECT_EQ(out[0], 0x20);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(out[static_cast<size_t>(i + 1)], ToBcdByte(d[i])) << i;
    }
    EXPECT_EQ(ToBcdByte(59), 0x59);
    EXPECT_EQ(ToBcdByte(0), 0x00);
    EXPECT_EQ(ToBcdByte(0x100 + 7), 0x07);  // only the low byte counts

    NumberText text;
    FormatIssueDate(Pack(10, 4, 6, 9, 5), false, text);
    EXPECT_STREQ(text.Text(), "2010/04/06");
    FormatIssueDate(Pack(10, 4, 6, 9, 5), true, text);
    EXPECT_STREQ(text.Text(), "2010/04/06 09:05");

    // The job's little-endian packing in the record's first four bytes.
    uint8_t issueDate[7] = {};
    uint32_t packed = Pack(10, 4, 6, 9, 5);
    for (int i = 0; i < 4; ++i) issueDate[i] = static_cast<uint8_t>(packed >> (8 * i));
    EXPECT_EQ(PackedIssueDate(issueDate), packed);
}

TEST(DateTextTest, ReverseBytes) {
    const uint8_t src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t dst[13] = {};
    ReverseBytes(dst, src, 4);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 5), (std::vector<uint8_t>{4, 3, 2, 1, 0}));
    ReverseBytes(dst, src, 12);
    EXPECT_EQ(dst[0], 12);
    EXPECT_EQ(dst[11], 1);
    EXPECT_EQ(dst[12], 0);
}

TEST(DateTextTest, NumberFormats) {
    NumberText text;
    FormatInvoiceNo(123, text);
    EXPECT_STREQ(text.Text(), "00000123");
    FormatInvoiceNo(-1, text);
    EXPECT_STREQ(text.Text(), "4294967295");

    const uint8_t machine[8] = {0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0x12};
    FormatMachineNo(machine, text);
    EXPECT_STREQ(text.Text(), "23456789AB12");

    const uint8_t fiscal[8] = {0x49, 0x96, 0x02, 0xD2, 0x00, 0x00, 0x00, 0x2A};  // 1234567890, 42
    FormatFiscalCode(fiscal, text);
    EXPECT_STREQ(text.Text(), "1234 5678 9000 0000 0042");

    FormatItemAmount(5, text);
    EXPECT_STREQ(text.Text(), "0.05");
    FormatItemAmount(123456, text);
    EXPECT_STREQ(text.Text(), "1234.56");
    FormatTotalFigures(12345, true, text);
    EXPECT_EQ(test::Utf8(text.Text()), "￥-123.45");
    FormatTotalFigures(700, false, text);
    EXPECT_EQ(test::Utf8(text.Text()), "￥7.00");
}

}  // namespace
}  // namespace invoiceprint
