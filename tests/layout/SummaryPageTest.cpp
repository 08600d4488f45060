/*
 * Checks how a summary record and the global print template become one page of fixed-width text.
 * The tests fill the template's element slots and the fixture's record, then Compose calls
 * ComposeSummaryPage and turns the page bytes back into trimmed rows to compare. The template is
 * shared state, so the fixture clears it before a test and puts it back afterwards. Placement and
 * line width must be set before Compose, which reads them at that moment.
 */
#include "layout/SummaryPage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/JobFixtures.h"
#include "template/PrintTemplate.h"
#include "layout/SummaryElements.h"

namespace invoiceprint {
namespace {

using jobfixtures::Gbk;

// Starts from an all-zero template with 40-byte rows, so an element that a test does not place has
// no position, size or caption, and captions stay off until Captions turns them on.
class SummaryLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = TheTemplate();
        std::memset(&TheTemplate(), 0, sizeof(PrintTemplate));
        TheTemplate().invoice.lineWidth = 40;
    }
    void TearDown() override { TheTemplate() = saved_; }

    static TemplateElement &Element(int layout, int element) {
        SummaryTemplate &t = layout == 1 ? TheTemplate().summaryLayout1 : TheTemplate().summaryLayout2;
        // Element numbers count from one and the array from zero, so 0 must not be passed here.
        return t.elements[element - 1];
    }
    static void Place(int layout, int element, int col, int row, int lines, int width, const std::string &caption = "") {
        TemplateElement &e = Element(layout, element);
        e.col = static_cast<uint16_t>(col);
        e.row = static_cast<uint16_t>(row);
        e.lines = lines;
        e.width = static_cast<uint16_t>(width);
        std::snprintf(e.caption, sizeof e.caption, "%s", caption.c_str());
    }
    static void Captions(int layout, bool on) {
        (layout == 1 ? TheTemplate().summaryLayout1 : TheTemplate().summaryLayout2).printCaptions = on ? 1 : 0;
    }

    // The page's rows as text, trailing spaces dropped; the result code when it failed.
    int Compose(std::vector<std::string> &rows) {
        rows.clear();
        // The filler is neither a space nor a NUL, so a byte left unwritten inside a row shows up
        // in the comparison instead of passing for a blank.
        page_.assign(4096, 0xEE);
        const PageLayout composed = ComposeSummaryPage(TheTemplate(), record, page_.data(), static_cast<int>(page_.size()));
        // The failure codes expected here are negative, so one ASSERT_GT against 0 tells them from
        // a length.
        if (!composed.ok()) return static_cast<int>(composed.failure);
        const int r = composed.length;
        const int width = TheTemplate().invoice.lineWidth;
        const int stride = width + 2;
        // The length counts the closing NUL, hence r - 1. Three rows of 40 bytes plus CR and LF
        // give r = 127, and 126 / 42 = 3.
        for (int i = 0; i < (r - 1) / stride; ++i) {
            const uint8_t *p = page_.data() + i * stride;
            EXPECT_EQ(p[width], '\r');
            EXPECT_EQ(p[width + 1], '\n');
            std::string row(p, p + width);
            // For a row of nothing but spaces find_last_not_of gives npos; adding 1 wraps to 0 and
            // the row becomes an empty string.
            row.erase(row.find_last_not_of(' ') + 1);
            rows.push_back(row);
        }
        EXPECT_EQ(page_[static_cast<size_t>(r - 1)], 0);
        return r;
    }

    SummaryRecord record{};

private:
    PrintTemplate saved_;
    std::vector<uint8_t> page_;
};

// The title is centred: 8 bytes in 40 leave 16 spaces in front. Column 10 is where the tax
// number's value starts, so its 5-byte caption fills columns 5 to 9, and 16 characters in a width
// of 6 break as 6, 6 and 4.
TEST_F(SummaryLayoutTest, CaptionStandsBeforeTheValueAndContinuationRowsKeepItsColumn) {
    Captions(1, true);
    Place(1, SummaryTaxNo, 10, 2, 3, 6, "Tax#:");
    Place(1, SummaryTitle, 0, 1, 1, 40, Gbk("发票汇总"));
    std::strcpy(record.TaxNo, "1234567890ABCDEF");
    std::vector<std::string> rows;
    ASSERT_GT(Compose(rows), 0);
    const std::vector<std::string> expected = {
        std::string(16, ' ') + Gbk("发票汇总"),
        "     Tax#:123456",
        "          7890AB",
        "          CDEF",
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(SummaryLayoutTest, WithoutCaptionsTheValueStartsBehindWhereTheCaptionWouldEnd) {
    Place(1, SummaryTitle, 0, 1, 1, 40, "TITLE");
    Place(1, SummaryStatTime, 5, 2, 1, 20, "Time: ");  // 6-byte caption, col 5: value at 6
    Place(1, SummaryNormalCount, 12, 3, 1, 10, "N:");
    std::strcpy(record.StatTime, "2010-04-06");
    record.NormalCount = 7;
    std::vector<std::string> rows;
    ASSERT_GT(Compose(rows), 0);
    // The title is not printed and reserves no row, so the page starts with the empty row 1.
    EXPECT_EQ(rows, (std::vector<std::string>{"", "      2010-04-06", "            7"}));
}

// Amounts are in hundredths, so 5 prints as 0.05. Counts print as unsigned 32-bit values, which
// turns -1 into 4294967295, and invoice numbers are padded to eight digits. The byte arrays print
// two digits a byte; the first two of the machine number's 8 bytes do not appear, leaving 12
// digits.
TEST_F(SummaryLayoutTest, ValueFormats) {
    record.NormalAmountFen = 123456;
    record.RefundAmountFen = 5;
    record.VoidCount = 0;
    record.RefundCount = -1;
    record.FirstInvoiceNo = 1234;
    record.LastInvoiceNo = 0;
    record.NormalCount = 12;
    const uint8_t start[4] = {0x20, 0x10, 0x04, 0x06};
    std::memcpy(record.PeriodStart, start, 4);
    const uint8_t machine[8] = {0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12};
    std::memcpy(record.MachineNo, machine, 8);
    const uint8_t code[10] = {0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x45, 0x67, 0x89};
    std::memcpy(record.InvoiceCode, code, 10);
    struct Case {
        int element;
        std::string text;
    } cases[] = {
        {SummaryNormalAmount, "1234.56"}, {SummaryRefundAmount, "0.05"},   {SummaryVoidCount, "0"},
        {SummaryRefundCount, "4294967295"}, {SummaryFirstInvoiceNo, "00001234"}, {SummaryLastInvoiceNo, "00000000"},
        {SummaryNormalCount, "12"},        {SummaryPeriodStart, "20100406"}, {SummaryMachineNo, "123456789012"},
        {SummaryInvoiceCode, "01234567890123456789"},
    };
    for (const Case &c : cases) {
        // Clearing the layout leaves one element on the page, so its text must be the only row.
        // The line width is held outside the layout and survives.
        std::memset(&TheTemplate().summaryLayout1, 0, sizeof(SummaryTemplate));
        Place(1, c.element, 1, 1, 1, 30);
        std::vector<std::string> rows;
        ASSERT_GT(Compose(rows), 0) << c.element;
        EXPECT_EQ(rows, std::vector<std::string>{" " + c.text}) << c.element;
    }
}

// A SummaryKind of 1 selects layout 2, which leaves the code and both invoice numbers blank even
// though they are placed. Their rows are not closed up: the void count stays on row 4. Kind 0, the
// zeroed record's default, selects layout 1 and prints all four.
TEST_F(SummaryLayoutTest, SecondLayoutLeavesOutTheInvoiceRange) {
    for (int layout : {1, 2}) {
        Place(layout, SummaryInvoiceCode, 0, 1, 1, 30);
        Place(layout, SummaryFirstInvoiceNo, 0, 2, 1, 30);
        Place(layout, SummaryLastInvoiceNo, 0, 3, 1, 30);
        Place(layout, SummaryVoidCount, 0, 4, 1, 30);
    }
    record.FirstInvoiceNo = 1;
    record.VoidCount = 3;
    std::vector<std::string> rows;
    record.SummaryKind = 1;
    ASSERT_GT(Compose(rows), 0);
    EXPECT_EQ(rows, (std::vector<std::string>{"", "", "", "3"}));
    record.SummaryKind = 0;
    ASSERT_GT(Compose(rows), 0);
    EXPECT_EQ(rows, (std::vector<std::string>{"00000000000000000000", "00000001", "00000000", "3"}));
}

// Each character is 2 bytes, so the name is 60 bytes long and a row takes 26 characters, or 52
// bytes. The element's width of 10 does not move the break.
TEST_F(SummaryLayoutTest, TaxpayerNameIsFittedByPrintUnits) {
    std::string name;
    for (int i = 0; i < 30; ++i) name += Gbk(i < 26 ? "甲" : "乙");
    std::snprintf(record.TaxpayerName, sizeof record.TaxpayerName, "%s", name.c_str());
    TheTemplate().invoice.lineWidth = 60;
    struct Case {
        int lines;
        std::vector<std::string> rows;
    } cases[] = {
        {2, {name.substr(0, 52), name.substr(52)}},
        {1, {name.substr(0, 52)}},
        {0, {name.substr(0, 52), name.substr(52)}},  // no row limit
    };
    for (const Case &c : cases) {
        Place(1, SummaryTaxpayerName, 0, 1, c.lines, 10);
        std::vector<std::string> rows;
        ASSERT_GT(Compose(rows), 0);
        EXPECT_EQ(rows, c.rows) << c.lines;
    }
    // The whole field: 100 characters over four rows.
    std::string longName;
    for (int i = 0; i < 100; ++i) longName += Gbk("丙");
    std::snprintf(record.TaxpayerName, sizeof record.TaxpayerName, "%s", longName.c_str());
    Place(1, SummaryTaxpayerName, 0, 1, 0, 10);
    std::vector<std::string> all;
    ASSERT_GT(Compose(all), 0);
    EXPECT_EQ(all, (std::vector<std::string>{longName.substr(0, 52), longName.substr(52, 52), longName.substr(104, 52),
                                             longName.substr(156)}));
    std::snprintf(record.TaxpayerName, sizeof record.TaxpayerName, "%s", name.c_str());

    // A narrower form clips each piece at the row end rather than running into the next row.
    TheTemplate().invoice.lineWidth = 40;
    Place(1, SummaryTaxpayerName, 0, 1, 2, 10);
    std::vector<std::string> rows;
    ASSERT_GT(Compose(rows), 0);
    // Row 1 shows 40 of its 52 bytes and row 2 still begins at byte 52, so the six characters in
    // between are not printed.
    EXPECT_EQ(rows, (std::vector<std::string>{name.substr(0, 40), name.substr(52)}));
}

TEST_F(SummaryLayoutTest, CaptionAndValueAreCutAtACharacterBoundary) {
    TheTemplate().invoice.lineWidth = 250;
    Captions(1, true);
    const std::string caption(200, 'C');
    Place(1, SummaryTaxpayerName, 200, 1, 0, 10, caption);
    std::string name;
    for (int i = 0; i < 100; ++i) name += Gbk("甲");
    std::snprintf(record.TaxpayerName, sizeof record.TaxpayerName, "%s", name.c_str());
    std::vector<std::string> rows;
    ASSERT_GT(Compose(rows), 0);
    // Joining the rows keeps the break positions out of the check, which works because no row
    // begins with spaces. The 200 caption bytes and 27 characters make 254, more than one 250-byte
    // row can hold.
    std::string printed;
    for (const std::string &row : rows) printed += row;
    // 255 bytes would end inside a character: 254 are kept.
    EXPECT_EQ(printed, caption + name.substr(0, 54));
}

TEST_F(SummaryLayoutTest, AValueWithLittleRoomLeftOnTheRowWrapsInTheRoomThereIs) {
    // Column 39 of a 40-byte row behind a 2-byte caption that is not printed: the value starts
    // at column 39 and has one byte a row, so 1234 shows its first two figures on two rows.
    record.VoidCount = 1234;
    Place(1, SummaryVoidCount, 39, 1, 2, 10, "V:");
    Captions(1, false);
    std::vector<std::string> rows;
    ASSERT_GT(Compose(rows), 0);
    EXPECT_EQ(rows, (std::vector<std::string>{std::string(39, ' ') + "1", std::string(39, ' ') + "2"}));
}

// With 0 lines the count still holds row 1, so the page has one empty row rather than none. For
// the taxpayer name 0 means no limit instead.
TEST_F(SummaryLayoutTest, AValueTakesAtMostItsRows) {
    // 1234 in a width of 2: one row a pair of figures, as many rows as the element allows; an
    // element of no rows prints nothing (above ten, ten rows are allowed).
    record.VoidCount = 1234;
    struct Case {
        int lines;
        std::vector<std::string> rows;
    } cases[] = {
        {2, {"12", "34"}},
        {1, {"12"}},
        {0, {""}},
        {11, {"12", "34"}},
    };
    for (const Case &c : cases) {
        std::memset(&TheTemplate().summaryLayout1, 0, sizeof(SummaryTemplate));
        Place(1, SummaryVoidCount, 0, 1, c.lines, 2);
        std::vector<std::string> rows;
        ASSERT_GT(Compose(rows), 0);
        EXPECT_EQ(rows, c.rows) << c.lines;
    }
}

// An expected 0 stands for success with any positive length, not for a returned 0. Column 39 still
// leaves one byte of a 40-byte row, while column 41 lies outside it and is refused.
TEST_F(SummaryLayoutTest, Failures) {
    struct Case {
        const char *what;
        int col, row, width;
        int expected;
    } cases[] = {
        {"below the last row", 0, 200, 10, -4},
        {"on no row", 3, 0, 10, -3},
        {"no room on the row", 39, 1, 10, 0},
        {"width beyond the row", 41, 1, 10, -3},
    };
    for (const Case &c : cases) {
        std::memset(&TheTemplate().summaryLayout1, 0, sizeof(SummaryTemplate));
        Place(1, SummaryVoidCount, c.col, c.row, 1, c.width);
        std::vector<std::string> rows;
        const int r = Compose(rows);
        if (c.expected == 0) {
            EXPECT_GT(r, 0) << c.what;
        } else {
            EXPECT_EQ(r, c.expected) << c.what;
        }
    }
    // A layout that places nothing is an empty page: the terminating NUL alone.
    std::memset(&TheTemplate().summaryLayout1, 0, sizeof(SummaryTemplate));
    std::vector<std::string> rows;
    EXPECT_EQ(Compose(rows), 1);

    PageRows pageRows;
    LayoutState state;
    EXPECT_EQ(LayoutSummaryElement(TheTemplate(), pageRows, 0, state, 0, record), -1);
    EXPECT_EQ(LayoutSummaryElement(TheTemplate(), pageRows, 0, state, 16, record), -1);
}

}  // namespace
}  // namespace invoiceprint
