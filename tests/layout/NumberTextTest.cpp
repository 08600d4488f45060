/*
 * Checks the texts printed for dates, invoice, machine and fiscal numbers and amounts, and the
 * byte reversal helper. One NumberText is reused from call to call, so each formatter has to
 * replace the longer or shorter text left by the one before.
 */
#include "layout/NumberText.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "layout/LayoutTestSupport.h"

namespace invoiceprint {
namespace {

// The printed date from its digits, with and without the time.
TEST(DateTextTest, IssueDateFormats) {
    const struct {
        // Packed decimal, two digits a byte: 0x20, 0x10 reads as 2010.
        IssueDateDigits digits;
        const char *withTime;
    } dates[] = {
        {{0x20, 0x10, 0x04, 0x06, 0x09, 0x05}, "2010/04/06 09:05"},
        {{0x20, 0x00, 0x01, 0x01, 0x00, 0x00}, "2000/01/01 00:00"},
        {{0x20, 0x99, 0x12, 0x31, 0x23, 0x59}, "2099/12/31 23:59"},
    };
    for (const auto &d : dates) {
        NumberText text;
        FormatIssueDate(d.digits, true, text);
        EXPECT_STREQ(text.Text(), d.withTime);
        FormatIssueDate(d.digits, false, text);
        EXPECT_EQ(std::string(text.Text()), std::string(d.withTime, 10));
    }
}

TEST(DateTextTest, ReverseBytes) {
    const uint8_t src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t dst[13] = {};
    ReverseBytes(dst, src, 4);
    // The fifth byte must still be zero: exactly four are written.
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
    // Read as unsigned 32 bits; eight digits are a minimum width, not a cut.
    EXPECT_STREQ(text.Text(), "4294967295");

    const uint8_t machine[8] = {0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0x12};
    FormatMachineNo(machine, text);
    // The first two of the eight bytes are not printed.
    EXPECT_STREQ(text.Text(), "23456789AB12");

    // Two big-endian 32-bit numbers, each padded to ten digits, then grouped in fours across their
    // border.
    const uint8_t fiscal[8] = {0x49, 0x96, 0x02, 0xD2, 0x00, 0x00, 0x00, 0x2A};  // 1234567890, 42
    FormatFiscalCode(fiscal, text);
    EXPECT_STREQ(text.Text(), "1234 5678 9000 0000 0042");

    FormatItemAmount(5, text);
    EXPECT_STREQ(text.Text(), "0.05");
    FormatItemAmount(123456, text);
    EXPECT_STREQ(text.Text(), "1234.56");
    // The flag adds the minus sign; the amount itself is passed as positive.
    FormatTotalFigures(12345, true, text);
    EXPECT_EQ(test::Utf8(text.Text()), "￥-123.45");
    FormatTotalFigures(700, false, text);
    EXPECT_EQ(test::Utf8(text.Text()), "￥7.00");
}

}  // namespace
}  // namespace invoiceprint
