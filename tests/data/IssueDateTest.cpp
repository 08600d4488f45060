// The issue date's forms: what the record holds, the packed date-time, what the page prints.
#include "data/IssueDate.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace invoiceprint {
namespace {

TEST(PackDateTime, PacksTheLayoutsFieldForm) {
    const IssueDateBcd date = {0x20, 0x09, 0x12, 0x31, 0x23, 0x59, 0};
    EXPECT_EQ(PackIssueDate(date), 10288635u);
    const IssueDateBcd otherCentury = {0x19, 0x09, 0x12, 0x31, 0x23, 0x59, 0x77};
    EXPECT_EQ(PackIssueDate(otherCentury), 10288635u);
}

// Issue dates worked out by hand from the field layout (year of the century from bit 20, month
// from bit 16, day from bit 11, hour from bit 6, minute in the low six bits) rather than with the
// shifts of the code under test.
struct PackedDate {
    uint32_t packed;
    IssueDateBcd bcd;  // century, year, month, day, hour, minute, spare
};
const PackedDate kDates[] = {
    // 10 << 20 = 0xA00000, 4 << 16 = 0x40000, 6 << 11 = 0x3000, 9 << 6 = 0x240, 5
    {0x00A43245, {0x20, 0x10, 0x04, 0x06, 0x09, 0x05, 0}},
    // 0x10000 + 0x800: the first minute of 2000
    {0x00010800, {0x20, 0x00, 0x01, 0x01, 0x00, 0x00, 0}},
    // 0x6300000 + 0xC0000 + 0xF800 + 0x5C0 + 0x3B: every field at its largest
    {0x063CFDFB, {0x20, 0x99, 0x12, 0x31, 0x23, 0x59, 0}},
    // 0x1900000 + 0x20000 + 0xE000 + 0x300 + 0x1E
    {0x0192E31E, {0x20, 0x25, 0x02, 0x28, 0x12, 0x30, 0}},
};

TEST(DateTextTest, PackedDatesUnpackToHandWorkedDigits) {
    for (const PackedDate &d : kDates) {
        EXPECT_EQ(PackIssueDate(d.bcd), d.packed) << std::hex << d.packed;
        const IssueDateDigits out = UnpackIssueDate(d.packed);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), d.bcd)) << std::hex << d.packed;
    }
    EXPECT_EQ(ToBcdByte(59), 0x59);
    EXPECT_EQ(ToBcdByte(0), 0x00);
    EXPECT_EQ(ToBcdByte(0x100 + 7), 0x07);  // only the low byte counts
}

// The page prints the record's date through the packed form: a field out of its range
// overlaps its neighbour there (month 16 carries into the year), as the printed page shows.
TEST(DateTextTest, PrintedDateIsTheRecordsDateThroughThePackedForm) {
    const struct {
        IssueDateBcd bcd;
        IssueDateDigits printed;
    } cases[] = {
        {{0x20, 0x10, 0x04, 0x06, 0x09, 0x05, 0}, {0x20, 0x10, 0x04, 0x06, 0x09, 0x05}},
        {{0x19, 0x99, 0x12, 0x31, 0x23, 0x59, 0x77}, {0x20, 0x99, 0x12, 0x31, 0x23, 0x59}},
        {{0x20, 0x09, 0x16, 0x01, 0x00, 0x00, 0}, {0x20, 0x10, 0x00, 0x01, 0x00, 0x00}},
        {{0, 0, 0, 0, 0, 0, 0}, {0x20, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) EXPECT_EQ(PrintedIssueDate(c.bcd), c.printed);
}



}  // namespace
}  // namespace invoiceprint
