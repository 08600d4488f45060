#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/BillPrinter.h"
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

    int Check(const Limits &l) {
        InvoiceCheckRecord record{};
        record.SingleInvoiceLimitFen = l.single;
        record.CumulativeLimitFen = l.cumulative;
        record.CumulativeIssuedFen = l.issued;
        record.InvoicesRemaining = l.remaining;
        return printer.CheckInvoice(CheckItemList{static_cast<int32_t>(items.size()), items.data()}, record);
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

TEST_F(InvoiceCheckTest, NoItems) {
    Load(0, 6);
    SetItems({});
    EXPECT_EQ(Check({}), -3);
}

TEST_F(InvoiceCheckTest, FixedFormSplitsAtMaxLines) {
    Load(0, 6);
    Limits l;
    l.remaining = 2;
    SetItems(std::vector<int32_t>(10, 100));
    EXPECT_EQ(Check(l), 0);
    EXPECT_EQ(Breaks(), std::vector<int>{5});
    l.remaining = 1;
    SetItems(std::vector<int32_t>(10, 100));
    EXPECT_EQ(Check(l), -7);

    // A last invoice of exactly maxLines items keeps its mark; fewer items are tested for the
    // invoices left when the last item is reached.
    l.remaining = 1;
    SetItems(std::vector<int32_t>(6, 100));
    EXPECT_EQ(Check(l), 0);
    EXPECT_EQ(Breaks(), std::vector<int>{5});
    l.remaining = 0;
    SetItems({100});
    EXPECT_EQ(Check(l), -7);
}

TEST_F(InvoiceCheckTest, VariableFormIsNeverSplit) {
    Load(1, 6);
    SetItems(std::vector<int32_t>(7, 100));
    EXPECT_EQ(Check({}), -2);
    Limits l;
    l.single = 100;
    SetItems({60, 60});
    EXPECT_EQ(Check(l), -5);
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

TEST_F(InvoiceCheckTest, ItemTooLargeForAnEmptyInvoice) {
    const char *longName = "ABCDEFGHIJKL";  // wider than the name column: two detail rows
    Load(0, 1);
    SetItems({100}, longName);
    EXPECT_EQ(Check({}), -7);
    Load(1, 1);
    SetItems({100}, longName);
    EXPECT_EQ(Check({}), -2);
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

TEST_F(InvoiceCheckTest, SingleInvoiceLimit) {
    Load(0, 6);
    Limits l;
    l.single = 500;
    SetItems({500});
    EXPECT_EQ(Check(l), 0);
    SetItems({501});
    EXPECT_EQ(Check(l), -4);

    // 40 + 40 + 30 exceeds 100 at the third item, which starts a second invoice.
    l.single = 100;
    l.remaining = 2;
    SetItems({40, 40, 30});
    EXPECT_EQ(Check(l), 0);
    EXPECT_EQ(Breaks(), std::vector<int>{1});
    l.remaining = 1;
    SetItems({40, 40, 30});
    EXPECT_EQ(Check(l), -7);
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
