#include "layout/ItemDetails.h"

#include <gtest/gtest.h>

#include <string>

#include "layout/InvoicePageFixtures.h"

namespace invoiceprint {
namespace {

using test::ComposedPage;
using test::InvoiceFixture;
using test::PlaceDetails;

// Details at row 2, columns name 0..9, quantity 11..16, unit price 18..25, amount 27..34, all
// numbers right-aligned, on a 40-byte row.
class ItemDetailsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::SmallTemplate();
        PlaceDetails(0, 2);
    }
    PrintTemplate &T() { return TheTemplate(); }
    ComposedPage Compose(InvoiceFixture &f) { return test::ComposeGuarded(f.Record(), 4096, 2); }
    static std::string Pad(const std::string &utf8Row) {
        std::string row = utf8Row;
        row.resize(40 + (row.size() - test::Gbk(row).size()), ' ');
        return row;
    }
};

TEST_F(ItemDetailsTest, RowsPerItem) {
    InvoiceFixture f;
    f.Item("铅笔", "2", "0.50", 100)          // fits: one row
        .Item("十二字节的名称", "1", "3.00", 300)  // 14 bytes, nameWidth 10: numbers on the next row
        .Item("纸", "123456789012", "1.00", 5);  // a 12-byte quantity: the fallback row
    ComposedPage page = Compose(f);
    ASSERT_EQ(page.Rows(), 7);
    EXPECT_EQ(page.Row(3), Pad("铅笔            2     0.50     1.00"));
    EXPECT_EQ(page.Row(4), Pad("十二字节的名称"));
    EXPECT_EQ(page.Row(5), Pad("                1     3.00     3.00"));
    EXPECT_EQ(page.Row(6), Pad("纸"));
    // The fallback row needs 42 bytes: on this 40-byte row the amount is clipped at the row end.
    EXPECT_EQ(page.Row(7), "      123456789012        1.00        0.");
}

TEST_F(ItemDetailsTest, TextsExactlyTheirColumnsWidthStayOnTheNamesRow) {
    // A 10-byte name, a 6-byte quantity and two 8-byte amounts: each fills its column exactly.
    InvoiceFixture f;
    f.Item("五字的名称", "123456", "12345.67", 1234567);
    ComposedPage page = Compose(f);
    ASSERT_EQ(page.Rows(), 3);
    EXPECT_EQ(page.Row(3), Pad("五字的名称 123456 12345.67 12345.67"));
}

TEST_F(ItemDetailsTest, CaptionVoidAndEmptyInvoices) {
    test::SetText(T().invoice.details.caption, "Name名称 Qty数量");
    T().invoice.printCaptions = 1;
    InvoiceFixture f;
    f.Item("铅笔", "2", "0.50", 100);
    ComposedPage page = Compose(f);
    // English letters become blanks from the second byte on; Chinese keeps its columns.
    EXPECT_EQ(page.Row(2), Pad("N   名称    数量"));
    EXPECT_EQ(page.Column(3, "铅笔"), 0);

    f.Kind(3);
    page = Compose(f);
    ASSERT_EQ(page.Rows(), 3);
    EXPECT_EQ(page.Row(3), Pad("                 (废票)"));

    InvoiceFixture empty;
    page = Compose(empty);
    EXPECT_EQ(page.Rows(), 3);  // the caption row and the row below it
}

TEST_F(ItemDetailsTest, DetailRowLimit) {
    InvoiceFixture f;
    for (int i = 0; i < 5; ++i) f.Item("笔", "1", "1.00", 100);
    EXPECT_EQ(Compose(f).Rows(), 7);
    f.Item("笔", "1", "1.00", 100);
    EXPECT_EQ(Compose(f).result, -2);
    // A two-row item counts both rows.
    InvoiceFixture two;
    for (int i = 0; i < 2; ++i) two.Item("十二字节的名称", "1", "1.00", 100);
    two.Item("笔", "1", "1.00", 100);
    EXPECT_EQ(Compose(two).Rows(), 7);
    two.Item("笔", "1", "1.00", 100);
    EXPECT_EQ(Compose(two).result, -2);
}

TEST_F(ItemDetailsTest, ColumnsMustFitTheLine) {
    InvoiceFixture f;
    f.Item("笔", "1", "1.00", 100);
    T().invoice.details.col = 5;  // 5 + 3 + 32 = 40: exactly the line
    EXPECT_GT(Compose(f).result, 0);
    T().invoice.details.col = 6;
    EXPECT_EQ(Compose(f).result, -3);
}

TEST_F(ItemDetailsTest, ColumnOrderAndAlignment) {
    // Amount first, then the name: the amount left of the name is printed too.
    std::memcpy(T().invoice.details.columnOrder, "4123", 5);
    T().invoice.details.amountAlign = 0;
    T().invoice.details.quantityAlign = 1;
    InvoiceFixture f;
    f.Item("铅笔", "2", "0.50", 123456);
    ComposedPage page = Compose(f);
    EXPECT_EQ(page.Row(3), Pad("1234.56  铅笔         2        0.50"));
    // The name wraps from its own column and never runs past the row.
    std::memcpy(T().invoice.details.columnOrder, "2341", 5);
    T().invoice.details.nameWidth = 4;
    T().invoice.details.quantityWidth = 10;
    T().invoice.details.unitPriceWidth = 10;
    T().invoice.details.amountWidth = 10;
    InvoiceFixture longName;
    longName.Item("很长很长的商品名称", "2", "0.50", 100);
    page = Compose(longName);
    // Its last line fits the 6-byte limit, so the numbers share that row.
    ASSERT_EQ(page.Rows(), 5);
    EXPECT_EQ(page.Row(3), Pad("                                 很长很"));
    EXPECT_EQ(page.Row(4), Pad("                                 长的商"));
    EXPECT_EQ(page.Row(5), Pad("    2            0.50 1.00       品名称"));
}

}  // namespace
}  // namespace invoiceprint
