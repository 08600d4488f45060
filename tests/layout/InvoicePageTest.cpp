/*
 * Composes small pages from templates built in code and checks their rows, their lengths and the
 * codes of refused templates. The page tests start from SmallTemplate(), change the process-wide
 * template through T(), PlaceElement() or PlaceDetails(), and then compose an InvoiceFixture,
 * mostly through the guarded buffer of ComposeGuarded(). A positive result is the page length
 * including its closing NUL, a negative one the failure code. Template changes last until the next
 * SmallTemplate(), so a test that composes twice builds on its earlier settings. The hex decoder
 * for command texts is tested on its own, without a template.
 */
#include "layout/InvoicePage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "layout/CommandRows.h"
#include "layout/InvoicePageFixtures.h"

namespace invoiceprint {
namespace {

using test::ComposedPage;
using test::ComposeGuarded;
using test::InvoiceFixture;
using test::PlaceDetails;
using test::PlaceElement;

class InvoicePageTest : public ::testing::Test {
protected:
    void SetUp() override { test::SmallTemplate(); }
    PrintTemplate &T() { return TheTemplate(); }
    // length is the size of the buffer offered to the layout; insert 2 leaves command rows out, so
    // tests about them pass 1.
    ComposedPage Compose(InvoiceFixture &f, int length = 4096, uint8_t insert = 2) {
        return ComposeGuarded(f.Record(), length, insert);
    }
};

// Every row of a finished page is lineWidth bytes and CR LF.
void ExpectWellFormed(const ComposedPage &page) {
    // In a helper, ASSERT returns to the calling test without ending it. Here it keeps a refused
    // page, which has no bytes, from passing as well formed.
    ASSERT_GT(page.result, 0);
    const size_t stride = static_cast<size_t>(page.lineWidth + 2);
    ASSERT_EQ(page.bytes.size() % stride, 0u);
    for (size_t r = 0; r < page.bytes.size() / stride; ++r) {
        EXPECT_EQ(page.bytes.substr(r * stride + page.lineWidth, 2), "\r\n") << "row " << r + 1;
        // A NUL inside a row would end the page early for code that reads it as a C string.
        EXPECT_EQ(page.bytes.substr(r * stride, page.lineWidth).find('\0'), std::string::npos) << "row " << r + 1;
    }
}

TEST_F(InvoicePageTest, EmptyTemplateGivesAnEmptyPage) {
    InvoiceFixture f;
    f.Typical().Item("铅笔", "1", "1.00", 100);
    // The one byte is the closing NUL: the invoice has an item, but with no element or details
    // placed nothing is printed.
    EXPECT_EQ(Compose(f).result, 1);
}

TEST_F(InvoicePageTest, PageIsLinesUsedRowsThenNul) {
    PlaceElement(ElementInvoiceNo, 5, 2, 1, 8, "");
    PlaceElement(ElementTaxNo, 0, 4, 1, 20, "");
    InvoiceFixture f;
    f.Typical();
    // A plain buffer is used because the bytes behind the page are checked too, and ComposedPage
    // keeps only the page itself.
    std::vector<uint8_t> buffer(4096, 0);
    const PageLayout composed = ComposeInvoicePage(TheTemplate(), f.Record(), buffer.data(), 4096, 2);
    ASSERT_TRUE(composed.ok());
    // The lowest element is on row 4, so four rows of 40 bytes plus CR LF are used, and the NUL
    // makes it 169. Rows 1 and 3 count although nothing is placed on them.
    ASSERT_EQ(composed.length, 4 * 42 + 1);
    std::string page(reinterpret_cast<char *>(buffer.data()), 4096);
    EXPECT_EQ(page.substr(0, 42), std::string(40, ' ') + "\r\n");
    // Row n starts at (n - 1) * 42. Column 5 is counted from zero: five blanks, eight digits and
    // 27 blanks fill the 40 bytes.
    EXPECT_EQ(page.substr(42, 42), "     00001234" + std::string(27, ' ') + "\r\n");
    EXPECT_EQ(page.substr(126, 42), "310101123456789" + std::string(25, ' ') + "\r\n");
    // Everything from the NUL to the end of the last whole row is NUL; the very last byte keeps
    // its space.
    const size_t rows = 4095 / 42;
    EXPECT_EQ(page.substr(168, rows * 42 - 168), std::string(rows * 42 - 168, '\0'));
    EXPECT_EQ(page[4095], ' ');
}

TEST_F(InvoicePageTest, NegativeResults) {
    struct Case {
        const char *what;
        std::function<void(PrintTemplate &)> setUp;
        int length;
        int result;
    };
    // 42 * 10 + 1 bytes hold ten rows and the NUL. A fixed-length page needs one row more than
    // details.maxLines, so a limit of 10 asks for eleven and gives -4. On the 40-byte line, column
    // 41 is beyond the line (-1), while 40 is accepted as a start but leaves no byte to print in
    // (-3). Column 39 leaves one byte, too few for a two-byte GBK character. Amount width 14 makes
    // columns of 10 + 6 + 8 + 14 with three gaps, 41 bytes in all.
    const Case cases[] = {
        {"start column beyond the line", [](PrintTemplate &) { PlaceElement(ElementMachineNo, 41, 1, 1, 12, ""); }, 4096, -1},
        {"more item rows than allowed", [](PrintTemplate &t) { PlaceDetails(0, 2); t.invoice.details.maxLines = 2; }, 4096, -2},
        {"command row beyond the page's rows",
         [](PrintTemplate &t) {
             PlaceElement(ElementTaxNo, 0, 1, 1, 20, "");
             // The tax number makes a page of one row, so there is no row 3 to insert before.
             t.invoice.commands[0].row = 3;
             std::strcpy(t.invoice.commands[0].bytesText, "1B40");
         },
         4096, -2},
        {"no room beside the caption", [](PrintTemplate &) { PlaceElement(ElementInvoiceNo, 40, 1, 1, 8, "发票号码:"); }, 4096, -3},
        {"details wider than the line", [](PrintTemplate &t) { PlaceDetails(0, 2); t.invoice.details.amountWidth = 14; }, 4096, -3},
        {"column order not 1234", [](PrintTemplate &t) { PlaceDetails(0, 2); std::memcpy(t.invoice.details.columnOrder, "1224", 5); }, 4096, -3},
        {"short column order", [](PrintTemplate &t) { PlaceDetails(0, 2); std::memcpy(t.invoice.details.columnOrder, "123", 4); }, 4096, -3},
        {"start row 0", [](PrintTemplate &) { PlaceElement(ElementTaxNo, 5, 0, 1, 20, ""); }, 4096, -3},
        {"payee that cannot take a character", [](PrintTemplate &) { PlaceElement(ElementPayee, 39, 1, 0, 20, ""); }, 4096, -3},
        {"payee beyond the unit line", [](PrintTemplate &t) { t.invoice.lineWidth = 60; PlaceElement(ElementPayee, 45, 1, 0, 20, ""); }, 8192, -3},
        {"buffer without a row", [](PrintTemplate &) {}, 41, -4},
        {"fixed page shorter than the details", [](PrintTemplate &t) { t.invoice.details.maxLines = 10; }, 42 * 10 + 1, -4},
        {"element below the last row", [](PrintTemplate &t) { t.invoice.invoiceType = 1; PlaceElement(ElementTaxNo, 0, 12, 1, 20, ""); }, 42 * 10 + 1, -4},
        {"payee reserving more rows than the page has, below the details",
         [](PrintTemplate &t) {
             t.invoice.invoiceType = 1;
             PlaceDetails(0, 2);
             // The largest int32_t makes a sum of start row and reserved rows overflow if it is
             // done in 32 bits; the page has to be refused all the same.
             PlaceElement(ElementPayee, 0, 10, INT32_MAX, 20, "");
         },
         4096, -4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::SmallTemplate();
        c.setUp(T());
        InvoiceFixture f;
        // Three one-row items, one more than the limit of 2 in the item row case.
        f.Typical().Item("铅笔", "1", "1.00", 100).Item("橡皮", "2", "0.50", 100).Item("尺子", "1", "2.00", 200);
        // Inserting is switched on for the whole table because the command row case fails only
        // while command rows are being placed.
        EXPECT_EQ(Compose(f, c.length, 1).result, c.result);
    }
    // The fixed-length test counts rows against the details: a variable-length page of the same
    // size is accepted.
    test::SmallTemplate();
    T().invoice.invoiceType = 1;
    T().invoice.details.maxLines = 10;
    InvoiceFixture f;
    EXPECT_EQ(Compose(f, 42 * 10 + 1).result, 1);
}

// Command rows go in from the last entry to the first. Inserting before row 3 leaves rows 1 and 2
// where they are, so the row number of entry 0 still holds. Three element rows and two commands
// give five rows: number, command, tax number, command, cashier.
TEST_F(InvoicePageTest, CommandRowsAreInsertedOnFixedPagesOnly) {
    PlaceElement(ElementInvoiceNo, 0, 1, 1, 8, "");
    PlaceElement(ElementTaxNo, 0, 2, 1, 20, "");
    PlaceElement(ElementCashier, 0, 3, 1, 10, "");
    T().invoice.commands[0] = TemplateCommand{2, "0x1B,0x40"};
    // The odd last digit has no partner and is dropped, which leaves the single byte 0x1B in the
    // row.
    T().invoice.commands[1] = TemplateCommand{3, "1B4"};
    T().invoice.commands[3] = TemplateCommand{0, "1B40"};      // no row: unused
    InvoiceFixture f;
    f.Typical();
    ComposedPage page = Compose(f, 4096, 1);
    ASSERT_EQ(page.Rows(), 5);
    ExpectWellFormed(page);
    // Entry 2 goes in first (before row 3), then entry 1 before row 2.
    EXPECT_EQ(page.bytes.substr(0, 8), "00001234");
    EXPECT_EQ(page.bytes.substr(42, 40), "\x1B\x40" + std::string(38, ' '));
    EXPECT_EQ(page.bytes.substr(84, 15), "310101123456789");
    EXPECT_EQ(page.bytes.substr(126, 40), "\x1B" + std::string(39, ' '));
    EXPECT_EQ(page.Column(5, "王芳"), 0);

    EXPECT_EQ(Compose(f, 4096, 2).Rows(), 3);  // the check's trial page
    // As a variable-length page the same template keeps its three rows, even with inserting
    // switched on.
    T().invoice.invoiceType = 1;
    EXPECT_EQ(Compose(f, 4096, 1).Rows(), 3);
}

// Digits are paired across separators, a 0x prefix adds no byte, and an unpaired last digit is
// ignored. Text that decodes to more bytes than the capacity gives -1.
TEST(ParseHexBytesTest, Decodes) {
    struct Case {
        std::string text;
        int result;
        std::string bytes;
    };
    const Case cases[] = {
        {"0x1B,0x40", 0, "\x1B\x40"},
        {"1B4", 0, "\x1B"},
        {"1b 45 01", 0, std::string("\x1B\x45\x01", 3)},
        {"1 B 4 0", 0, "\x1B\x40"},  // other characters do not break a pair
        {"0X0a", 0, "\x0A"},
        {"", 0, ""},
        {"1B401B40", -1, "\x1B\x40\x1B"},  // one byte more than the room
    };
    for (const Case &c : cases) {
        uint8_t out[8] = {};
        // The failing text decodes to four bytes and is offered three; the other cases have eight.
        int capacity = c.result == 0 ? 8 : 3;
        EXPECT_EQ(ParseHexBytes(c.text.data(), static_cast<int>(c.text.size()), out, capacity), c.result) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out), static_cast<size_t>(capacity)), c.bytes) << c.text;
    }
}

TEST_F(InvoicePageTest, LongCommandTextsAreSkippedNotOverrun) {
    PlaceElement(ElementTaxNo, 0, 1, 1, 20, "");
    // 100 bytes of hex: more than the 80-byte command area.
    T().invoice.commands[0].row = 1;
    for (int i = 0; i < 100; ++i) std::memcpy(T().invoice.commands[0].bytesText + 2 * i, "1B", 2);
    // 60 bytes: fits the area, cut to the 40-byte row.
    T().invoice.commands[1].row = 1;
    for (int i = 0; i < 60; ++i) std::memcpy(T().invoice.commands[1].bytesText + 2 * i, "41", 2);
    InvoiceFixture f;
    f.Typical();
    ComposedPage page = Compose(f, 4096, 1);
    // Two rows are one command row and the tax number: the 100-byte entry adds no row at all, not
    // even a blank one.
    ASSERT_EQ(page.Rows(), 2);
    ExpectWellFormed(page);
    EXPECT_EQ(page.bytes.substr(0, 40), std::string(40, 'A'));
}

TEST_F(InvoicePageTest, HostileLengthsStayInsideEveryRow) {
    // A 30-byte variable-length form with captions on, the longest caption a template stores
    // (201 bytes, with a colon for label room) and 200-byte names: every piece stays inside its
    // row, and the page is whole.
    PrintTemplate &t = T();
    t.invoice.lineWidth = 30;
    t.invoice.printCaptions = 1;
    t.invoice.invoiceType = 1;
    t.invoice.printPartTitles = 3;
    t.invoice.printIssueTime = 1;
    // 4 + 100 + 1 bytes to begin with; adding two at a time from 105 ends on exactly 201, so the
    // resize below cuts no character in half.
    std::string longCaption = test::Gbk("标题") + std::string(100, 'T') + ":";
    while (longCaption.size() < kTemplateTextSize - 2) longCaption += test::Gbk("长");
    longCaption.resize(kTemplateTextSize - 1);
    // Copies no closing NUL; the byte after the text stays as the field had it.
    auto setLong = [&](char *field) { std::memcpy(field, longCaption.data(), longCaption.size()); };
    setLong(PlaceElement(ElementTitle, 0, 1, -1, 30, "").caption);
    // Column 29 is the last of the 30-byte row, which leaves a single byte to print in.
    PlaceElement(ElementInvoiceNo, 29, 12, -1, 30, "");
    PlaceElement(ElementMachineNo, 0, 23, -1, 255, "");
    PlaceElement(ElementPayee, 0, 34, 0, 30, "");
    PlaceElement(ElementPayer, 0, 50, 3, 30, "");
    setLong(PlaceElement(ElementIssueDate, 0, 55, 1, 30, "").caption);
    PlaceDetails(0, 60);
    t.invoice.details.maxLines = 50;
    // Two bytes are the narrowest column that still takes one GBK character.
    t.invoice.details.nameWidth = 2;
    t.invoice.details.quantityWidth = 2;
    t.invoice.details.unitPriceWidth = 2;
    t.invoice.details.amountWidth = 2;
    setLong(t.invoice.details.caption);
    // Stacked below the details.
    PlaceElement(ElementTotalFigures, 0, 70, 2, 30, "");
    PlaceElement(ElementTotalWords, 20, 71, 0, 30, "");
    setLong(PlaceElement(ElementCashier, 0, 72, -1, 30, "").englishCaption);
    PlaceElement(ElementPayer, 0, 73, 0, 30, "");
    PlaceElement(ElementFiscalCode, 0, 74, 2, 1, "");

    InvoiceFixture f;
    std::string name;
    while (name.size() < 200) name += test::Gbk("长");
    // The leading "A" moves the payer's two-byte characters to odd offsets, and cutting at 199
    // bytes leaves half a character at the end, so row breaks meet both cases.
    f.Typical().PayeeBytes(name).PayerBytes("A" + name.substr(0, 199)).Copy(2).Total(2000000000);
    f.Item("很长很长很长很长的名称", "123456789012345", "12345678901234567890", 2000000000).Item("短", "1", "1", 1);
    ComposedPage page = Compose(f, 18432, 1);
    ExpectWellFormed(page);
    EXPECT_GT(page.Rows(), 60);
    // The payee runs on from row to row without losing a byte.
    std::string payee;
    // The payee starts on row 34 and the payer is placed at row 50. Row() gives UTF-8, so each row
    // is turned back into GBK before it is searched for the name's first ten characters.
    for (int r = 34; r < 50; ++r) payee += test::Gbk(page.Row(r));
    EXPECT_NE(payee.find(name.substr(0, 20)), std::string::npos);

    // Captions off: a name whose continuation column is the long english caption's length lies
    // beyond the unit line: a template error, not a write.
    t.invoice.printCaptions = 0;
    f.Copy(1);
    std::memcpy(t.invoice.elements[3].englishCaption, longCaption.data(), longCaption.size());
    EXPECT_EQ(Compose(f, 18432, 1).result, -3);
}

}  // namespace
}  // namespace invoiceprint
