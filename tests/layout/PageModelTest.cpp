/*
 * Checks the building steps of a page one by one: dividing the buffer into rows, finding the next
 * element in reading order, and counting the rows used. InitPageBuffer() comes first and leaves
 * NULs where InsertLineBreaks() later puts CR LF. AdvanceRow() and ElementStartRow() both work
 * from a LayoutState, whose detail lines decide the row limit in the one and the stacking in the
 * other. The tests call these functions directly on a nearly empty template.
 */
#include "layout/PageModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/LayoutTestSupport.h"

namespace invoiceprint {
namespace {

// With a ten-byte line a row takes 12 bytes in the buffer, and a position reads as a decimal
// number: row 2, column 5 is 25.
class PageModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        PrintTemplate &t = test::FreshTemplate();
        t.invoice.lineWidth = 10;
        // A fixed-length page needs maxLines + 1 rows, so the four rows of the first test are just
        // enough.
        t.invoice.details.maxLines = 3;
    }
    PrintTemplate &T() { return TheTemplate(); }
};

TEST_F(PageModelTest, InitPageBufferLaysOutRows) {
    // 4 rows of 12 bytes and 5 bytes left over.
    std::vector<uint8_t> buffer(53, 'x');
    PageRows rows;
    int rowCount = 0, used = 0;
    // One byte is set aside for the NUL: (53 - 1) / 12 gives 4 rows, and 4 * 12 + 1 is 49.
    EXPECT_EQ(InitPageBuffer(T(), buffer.data(), 53, rows, rowCount, used), 49);
    EXPECT_EQ(rowCount, 4);
    EXPECT_EQ(used, 49);
    ASSERT_EQ(rows.Count(), 4);
    std::string expected;
    for (int r = 0; r < 4; ++r) expected += std::string(10, ' ') + std::string(2, '\0');
    expected += std::string(4, '\0') + " ";
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected);
    // Rows are numbered from 1, so row 4 starts at 3 * 12. A number outside 1 to 4 gives a null
    // pointer, which callers can test for.
    EXPECT_EQ(rows.Row(1).bytes, buffer.data());
    EXPECT_EQ(rows.Row(4).bytes, buffer.data() + 36);
    EXPECT_EQ(rows.Row(4).size, 10);
    EXPECT_EQ(rows.Row(0).bytes, nullptr);
    EXPECT_EQ(rows.Row(5).bytes, nullptr);

    // The finished page: the used rows end in CR LF.
    InsertLineBreaks(T(), buffer.data(), 2 * 12 + 1);
    EXPECT_EQ(buffer[10], '\r');
    EXPECT_EQ(buffer[11], '\n');
    EXPECT_EQ(buffer[22], '\r');
    // Offset 34 is the break of row 3, which lies beyond the 25 bytes passed in and so stays NUL.
    EXPECT_EQ(buffer[34], '\0');
}

TEST_F(PageModelTest, InitPageBufferRefusals) {
    PageRows rows;
    int rowCount = 0, used = 0;
    std::vector<uint8_t> buffer(18432);
    T().invoice.lineWidth = 100;
    T().invoice.details.maxLines = 180;  // 180 rows fit, a fixed-length page needs 181
    EXPECT_EQ(InitPageBuffer(T(), buffer.data(), 18432, rows, rowCount, used), -4);
    T().invoice.invoiceType = 1;
    EXPECT_EQ(InitPageBuffer(T(), buffer.data(), 18432, rows, rowCount, used), 180 * 102 + 1);
    EXPECT_EQ(rowCount, 180);
    // 102 bytes would hold the row, but not the NUL behind it.
    EXPECT_EQ(InitPageBuffer(T(), buffer.data(), 102, rows, rowCount, used), -4);  // no whole row
    EXPECT_EQ(InitPageBuffer(T(), buffer.data(), 0, rows, rowCount, used), -4);
    // -2 plus the two break bytes makes a row of zero bytes, which must be refused before it is
    // used as a divisor.
    T().invoice.lineWidth = -2;
    EXPECT_EQ(InitPageBuffer(T(), buffer.data(), 18432, rows, rowCount, used), -4);
}

TEST_F(PageModelTest, ReadingOrder) {
    auto place = [&](int index, int col, int row) {
        T().invoice.elements[index].col = static_cast<uint16_t>(col);
        T().invoice.elements[index].row = static_cast<uint16_t>(row);
    };
    place(0, 3, 1);   // title
    place(1, 0, 2);   // invoice number
    place(4, 0, 2);   // tax number at the same place: wins, higher kind
    place(8, 5, 1);   // the bank-card element is never visited
    place(9, 9, 9);   // total in figures
    place(11, 9, 9);  // fiscal code, same place: wins
    T().invoice.details.col = 1;
    T().invoice.details.row = 4;
    // The walk begins at 0,0 and takes only positions after the current one, so an element left at
    // zero counts as not placed.
    place(6, 0, 0);  // cashier at 0,0: never
    std::vector<int> order;
    ElementPosition position{0, 0};
    // Each found position is the start of the next search, and 0 ends the walk. As numbers the
    // stops are 13, 20, 41 and 99; of two elements at one place the loser is skipped, because the
    // search has moved past it.
    for (int kind; (kind = FindNextElement(T(), position, TemplateInvoice)) != 0;) {
        order.push_back(kind);
        // Details keep their position in a block of their own, outside elements, so they must not
        // be looked up by index.
        const TemplateElement &e = kind == ElementDetails ? TemplateElement{} : T().invoice.elements[InvoiceElementIndex(kind)];
        position = kind == ElementDetails ? ElementPosition{T().invoice.details.col, T().invoice.details.row}
                                          : ElementPosition{e.col, e.row};
    }
    EXPECT_EQ(order, (std::vector<int>{ElementTitle, ElementTaxNo, ElementDetails, ElementFiscalCode}));
}

TEST_F(PageModelTest, SummaryReadingOrderSkipsTheRangeInTheSecondLayout) {
    for (int i = 0; i < kSummaryElementCount; ++i) {
        // Element i + 1 stands on row i + 1, so the visiting order equals the element numbers and
        // a gap shows what was skipped: 7 to 9.
        T().summaryLayout1.elements[i].row = static_cast<uint16_t>(i + 1);
        T().summaryLayout2.elements[i].row = static_cast<uint16_t>(i + 1);
    }
    auto visit = [&](int kind, const SummaryTemplate &layout) {
        std::vector<int> order;
        ElementPosition position{0, 0};
        for (int n; (n = FindNextElement(T(), position, kind)) != 0;) {
            order.push_back(n);
            position = ElementPosition{layout.elements[n - 1].col, layout.elements[n - 1].row};
        }
        return order;
    };
    EXPECT_EQ(visit(TemplateSummary1, T().summaryLayout1).size(), 15u);
    EXPECT_EQ(visit(TemplateSummary2, T().summaryLayout2),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15}));
    // A template kind that is not known gives 0, which ends a walk before its first element.
    EXPECT_EQ(FindNextElement(T(), ElementPosition{0, 0}, 3), 0);
}

// Returns 0 when the candidate replaces best and -1 when best stays. A tie counts as taken, which
// is how the element looked at later wins a shared position in ReadingOrder.
TEST_F(PageModelTest, TakeIfNearer) {
    // Linear positions with lineWidth 10: (col, row) = row * 10 + col.
    struct Case {
        uint32_t current, best, candidate;
        int result;
        uint32_t bestAfter;
    };
    const Case cases[] = {
        {20, 20, 25, 0, 25},  // best still at current: any later candidate is taken
        {20, 30, 25, 0, 25},  // nearer
        {20, 30, 30, 0, 30},  // tie: reported as taken
        {20, 30, 35, -1, 30},
        {20, 30, 20, -1, 30},  // not after current
        {20, 30, 15, -1, 30},
        {20, 20, 15, -1, 20},
        {20, 10, 15, -1, 10},  // best before current
    };
    auto pos = [](uint32_t linear) { return ElementPosition{linear % 10, linear / 10}; };
    for (const Case &c : cases) {
        ElementPosition best = pos(c.best);
        EXPECT_EQ(TakeIfNearer(T(), pos(c.current), best, pos(c.candidate)), c.result) << c.candidate;
        EXPECT_EQ(best.row * 10 + best.col, c.bestAfter) << c.candidate;
    }
}

TEST_F(PageModelTest, AdvanceRowCountsRowsAndDetails) {
    LayoutState state;
    int32_t cursor = 2;
    // Delta 0 outside the details only records the cursor's row as used.
    EXPECT_EQ(AdvanceRow(T(), state, cursor, 0, 5, false), 0);
    EXPECT_EQ(state.linesUsed, 2);
    EXPECT_EQ(AdvanceRow(T(), state, cursor, 2, 5, true), 0);
    EXPECT_EQ(cursor, 4);
    EXPECT_EQ(state.detailLines, 2);
    EXPECT_EQ(AdvanceRow(T(), state, cursor, 0, 5, true), 0);  // delta 0 still counts one row
    EXPECT_EQ(state.detailLines, 3);
    // The cursor moves to row 5, still on the page, but this is the fourth detail line and
    // maxLines is 3.
    EXPECT_EQ(AdvanceRow(T(), state, cursor, 1, 5, true), -2);
    // Once over the limit, every later call fails, whatever its arguments.
    EXPECT_EQ(AdvanceRow(T(), state, cursor, 0, 5, false), -2);
    // Row 6 is beyond the five rows; this code comes before the detail limit's -2, and linesUsed
    // is updated even though the call fails.
    EXPECT_EQ(AdvanceRow(T(), state, cursor, 1, 5, false), -4);
    EXPECT_EQ(state.linesUsed, 6);

    LayoutState fresh;
    int32_t none = 0;
    EXPECT_EQ(AdvanceRow(T(), fresh, none, 0, 5, false), -3);  // row 0 is no row
}

TEST_F(PageModelTest, ElementStartRowStacksVariableLengthInvoices) {
    T().detailStartRow = 10;
    T().invoice.blankLinesAfterDetails = 1;
    LayoutState state;
    state.detailLines = 3;
    // The three detail lines have no effect on a fixed-length page.
    EXPECT_EQ(ElementStartRow(T(), state, 4), 4);  // fixed-length: the template row
    T().invoice.invoiceType = 1;
    EXPECT_EQ(ElementStartRow(T(), state, 4), 15);
    state.linesAfterDetails = 2;
    state.extraLines = 1;
    // Lines after the details and extra lines both push the element down: 15 + 2 + 1.
    EXPECT_EQ(ElementStartRow(T(), state, 4), 18);
    state.detailLines = 0;
    EXPECT_EQ(ElementStartRow(T(), state, 4), 5);  // before the details: template row plus extra
    // 65535 plus the extra line is 65536, more than 16 bits hold. The answer is 0, a row that
    // AdvanceRow() refuses with -3.
    EXPECT_EQ(ElementStartRow(T(), state, 65535), 0);
}

}  // namespace
}  // namespace invoiceprint
