#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/BillPrinter.h"
#include "support/JobFixtures.h"

namespace invoiceprint {
namespace {

using jobfixtures::TempDir;
using jobfixtures::TemplateText;

// Only the detail area is placed: the check measures how many items one invoice holds.
std::string CheckTemplate(int invoiceType, int maxLines) {
    return TemplateText("[发票属性]\n发票类型=" + std::to_string(invoiceType) +
                        "\n发票宽度=42\n发票联数=3\n"
                        "[项目明细]\n列=0\n行=3\n最大打印行数=" + std::to_string(maxLines) +
                        "\n商名称宽度=10\n数量宽度=8\n单价宽度=8\n金额宽度=10\n"
                        "+++end\n[发票汇总]\n+++end\n[发票汇总]\n+++end\n");
}

struct Limits {
    int32_t single = 1000000;
    int32_t cumulative = 100000000;
    int32_t issued = 0;
    int32_t remaining = 10;
};

class InvoiceCheckTest : public ::testing::Test {
protected:
    void Load(int invoiceType, int maxLines) {
        ASSERT_EQ(printer.LoadTemplate(dir.Write("check.ini", CheckTemplate(invoiceType, maxLines)).c_str()), 1);
    }

    // Items named "A" with the given amounts; a name longer than the name column takes a second
    // detail row.
    void SetItems(const std::vector<int32_t> &amounts, const char *name = "A") {
        items.assign(amounts.size(), CheckItem{});
        for (size_t i = 0; i < amounts.size(); ++i) {
            std::strncpy(items[i].Item.Name, name, sizeof items[i].Item.Name - 1);
            std::strcpy(items[i].Item.Quantity, "1");
            std::strcpy(items[i].Item.UnitPrice, "1.00");
            items[i].Item.AmountFen = amounts[i];
            items[i].EndsInvoice = 7;  // whatever an earlier check left
        }
    }

    // The result's value: 0 passed, else the host's error code negated (CheckResult).
    int Check(const Limits &l) {
        InvoiceCheckRecord record{};
        record.SingleInvoiceLimitFen = l.single;
        record.CumulativeLimitFen = l.cumulative;
        record.CumulativeIssuedFen = l.issued;
        record.InvoicesRemaining = l.remaining;
        return static_cast<int>(
            printer.CheckInvoice(CheckItemList{static_cast<int32_t>(items.size()), items.data()}, record));
    }

    // Positions of the items that close an invoice.
    std::vector<int> Breaks() const {
        std::vector<int> out;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].EndsInvoice == 1) out.push_back(static_cast<int>(i));
        return out;
    }

    TempDir dir;
    CBillPrinter printer;
    std::vector<CheckItem> items;
};

TEST_F(InvoiceCheckTest, NoTemplateComesFirst) {
    SetItems({});
    EXPECT_EQ(Check({}), -1);
    SetItems({1});
    EXPECT_EQ(Check({}), -1);
}

// The rules one check at a time: the form kind and its detail rows, the items (a long name takes
// two detail rows), the single-invoice limit and the invoices left, and for a pass the items that
// close an invoice.
TEST_F(InvoiceCheckTest, Rules) {
    const char *longName = "ABCDEFGHIJKL";  // wider than the name column: two detail rows
    const std::vector<int32_t> ten(10, 100);
    struct Case {
        const char *what;
        int invoiceType, maxLines;
        std::vector<int32_t> amounts;
        const char *name;
        int32_t single, remaining;
        int expected;
        std::vector<int> breaks;
    } cases[] = {
        {"no items", 0, 6, {}, "A", 1000000, 10, -3, {}},
        {"ten items split after six", 0, 6, ten, "A", 1000000, 2, 0, {5}},
        {"ten items, one invoice left", 0, 6, ten, "A", 1000000, 1, -7, {}},
        {"a last invoice of exactly six items keeps its mark", 0, 6, std::vector<int32_t>(6, 100), "A", 1000000, 1, 0, {5}},
        {"no invoice left at all", 0, 6, {100}, "A", 1000000, 0, -7, {}},
        {"a roll is never split by its rows", 1, 6, std::vector<int32_t>(7, 100), "A", 1000000, 10, -2, {}},
        {"nor by the single limit", 1, 6, {60, 60}, "A", 100, 10, -5, {}},
        {"an item no empty invoice holds", 0, 1, {100}, longName, 1000000, 10, -7, {}},
        {"an item no empty roll holds", 1, 1, {100}, longName, 1000000, 10, -2, {}},
        {"exactly the single limit", 0, 6, {500}, "A", 500, 10, 0, {}},
        {"a fen above it", 0, 6, {501}, "A", 500, 10, -4, {}},
        {"40 + 40 + 30 over 100 starts a second invoice", 0, 6, {40, 40, 30}, "A", 100, 2, 0, {1}},
        {"which needs a second blank invoice", 0, 6, {40, 40, 30}, "A", 100, 1, -7, {}},
    };
    for (const Case &c : cases) {
        Load(c.invoiceType, c.maxLines);
        SetItems(c.amounts, c.name);
        Limits l;
        l.single = c.single;
        l.remaining = c.remaining;
        EXPECT_EQ(Check(l), c.expected) << c.what;
        if (c.expected == 0) {
            EXPECT_EQ(Breaks(), c.breaks) << c.what;
        }
    }
}

// On a roll the first failure in item order decides, whether it is the detail rows running out or
// an amount, and only the items up to it are marked.
TEST_F(InvoiceCheckTest, VariableFormReportsTheFirstFailureInItemOrder) {
    const char *longName = "ABCDEFGHIJKL";  // two detail rows
    struct Case {
        std::vector<int32_t> amounts;
        std::vector<int> longItems;
        int32_t single;
        int expected;
        std::vector<uint32_t> marks;
    } cases[] = {
        // Four rows: the third item's rows run out before the fourth item's amount is seen.
        {{10, 10, 10, 900}, {1, 2}, 500, -2, {0, 0, 0, 7}},
        // The second item's amount comes before the rows run out.
        {{10, 900, 10, 10}, {1, 2}, 500, -4, {0, 0, 7, 7}},
        // The total passes the single limit at the third item, whose rows still fit.
        {{200, 200, 200, 10}, {1}, 500, -5, {0, 0, 0, 7}},
        // Everything fits: the invoice of exactly maxLines items is marked at its end.
        {{10, 10, 10, 10}, {}, 500, 0, {0, 0, 0, 1}},
        {{10, 10, 10}, {}, 500, 0, {0, 0, 0}},
        {{10, 10, 10}, {2}, 500, 0, {0, 0, 0}},
    };
    Load(1, 4);
    for (const Case &c : cases) {
        SetItems(c.amounts);
        for (int k : c.longItems) std::strcpy(items[static_cast<size_t>(k)].Item.Name, longName);
        Limits l;
        l.single = c.single;
        EXPECT_EQ(Check(l), c.expected) << ::testing::PrintToString(c.amounts);
        std::vector<uint32_t> marks;
        for (const CheckItem &item : items) marks.push_back(item.EndsInvoice);
        EXPECT_EQ(marks, c.marks) << ::testing::PrintToString(c.amounts);
    }
}

TEST_F(InvoiceCheckTest, FullDetailAreaStartsANewInvoiceWithTheItemThatDidNotFit) {
    // Three detail rows: a two-row item leaves no room for a second, a one-row item does.
    Load(0, 3);
    struct Case {
        int32_t remaining;
        int expected;
        std::vector<int> breaks;
    } cases[] = {
        {1, -7, {}},
        {2, -7, {0}},
        {3, 0, {0, 1}},
        // The count is signed: the host's 2^32 - 1 and 2^31 are no invoices left.
        {-1, -7, {}},
        {INT32_MIN, -7, {}},
        {INT32_MAX, 0, {0, 1}},
    };
    for (const Case &c : cases) {
        SetItems({100, 100, 100, 100}, "ABCDEFGHIJKL");
        std::strcpy(items[3].Item.Name, "A");
        Limits l;
        l.remaining = c.remaining;
        EXPECT_EQ(Check(l), c.expected) << c.remaining;
        EXPECT_EQ(Breaks(), c.breaks) << c.remaining;
    }
}

TEST_F(InvoiceCheckTest, CumulativeAllowanceCountsEveryItemOnce) {
    Load(0, 6);
    struct Case {
        std::vector<int32_t> amounts;
        int32_t single, cumulative, issued;
        int expected;
    } cases[] = {
        {{30, 20}, 1000, 100, 60, -5},
        {{30, 10}, 1000, 100, 60, 0},
        // Split over invoices by the single limit, the items still add up against the allowance.
        {{60, 30, 60}, 80, 100, 0, -5},
        {{60, 30}, 80, 100, 0, 0},
        {{60, 40}, 80, 100, 0, 0},
        // More issued than the limit allows leaves nothing to issue.
        {{1}, 1000, 100, 150, -5},
        {{0}, 1000, 100, 150, 0},
        // The host's 32 bits are fen read unsigned: a limit of 2^31 fen less 2^31 - 1 issued
        // leaves one fen; 2^31 issued against 2^31 - 1 leaves nothing; 2^32 - 1 less 2^32 - 2
        // leaves one fen again.
        {{1}, -1, INT32_MIN, INT32_MAX, 0},
        {{2}, -1, INT32_MIN, INT32_MAX, -5},
        {{1}, -1, INT32_MAX, INT32_MIN, -5},
        {{0}, -1, INT32_MAX, INT32_MIN, 0},
        {{1}, -1, -1, -2, 0},
        {{2}, -1, -1, -2, -5},
    };
    for (const Case &c : cases) {
        Limits l;
        l.single = c.single;
        l.cumulative = c.cumulative;
        l.issued = c.issued;
        SetItems(c.amounts);
        EXPECT_EQ(Check(l), c.expected) << ::testing::PrintToString(c.amounts) << " issued " << c.issued;
    }
}

TEST_F(InvoiceCheckTest, LeavesItemsAfterAFailureAlone) {
    Load(0, 6);
    Limits l;
    l.single = 100;
    SetItems({50, 101, 50});
    EXPECT_EQ(Check(l), -4);
    EXPECT_EQ(items[0].EndsInvoice, 0);
    EXPECT_EQ(items[2].EndsInvoice, 7);
}

}  // namespace
}  // namespace invoiceprint
