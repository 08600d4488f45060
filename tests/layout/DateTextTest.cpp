#include "layout/DateText.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "layout/LayoutTestSupport.h"

namespace invoiceprint {
namespace {

// Issue dates as the record carries them, worked out by hand from the field layout (year of the
// century from bit 20, month from bit 16, day from bit 11, hour from bit 6, minute in the low six
// bits) rather than with the shifts of the code under test.
struct PackedDate {
    uint32_t packed;
    std::array<uint8_t, 6> bcd;  // century, year, month, day, hour, minute
    const char *withTime;
};
const PackedDate kDates[] = {
    // 10 << 20 = 0xA00000, 4 << 16 = 0x40000, 6 << 11 = 0x3000, 9 << 6 = 0x240, 5
    {0x00A43245, {0x20, 0x10, 0x04, 0x06, 0x09, 0x05}, "2010/04/06 09:05"},
    // 0x10000 + 0x800: the first minute of 2000
    {0x00010800, {0x20, 0x00, 0x01, 0x01, 0x00, 0x00}, "2000/01/01 00:00"},
    // 0x6300000 + 0xC0000 + 0xF800 + 0x5C0 + 0x3B: every field at its largest
    {0x063CFDFB, {0x20, 0x99, 0x12, 0x31, 0x23, 0x59}, "2099/12/31 23:59"},
    // 0x1900000 + 0x20000 + 0xE000 + 0x300 + 0x1E
    {0x0192E31E, {0x20, 0x25, 0x02, 0x28, 0x12, 0x30}, "2025/02/28 12:30"},
};

TEST(DateTextTest, PackedDatesUnpackToHandWorkedDigits) {
    for (const PackedDate &d : kDates) {
        std::array<uint8_t, 6> out{};
        UnpackDateTime(out, d.packed);
        EXPECT_EQ(out, d.bcd) << std::hex << d.packed;
        NumberText text;
        FormatIssueDate(d.packed, true, text);
        EXPECT_STREQ(text.Text(), d.withTime);
        FormatIssueDate(d.packed, false, text);
        EXPECT_EQ(std::string(text.Text()), std::string(d.withTime, 10));
    }
    EXPECT_EQ(ToBcdByte(59), 0x59);
    EXPECT_EQ(ToBcdByte(0), 0x00);
    EXPECT_EQ(ToBcdByte(0x100 + 7), 0x07);  // only the low byte counts

    // The job stores the packed value little-endian in the record's first four bytes.
    const uint8_t issueDate[7] = {0x45, 0x32, 0xA4, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(PackedIssueDate(issueDate), 0x00A43245u);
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
