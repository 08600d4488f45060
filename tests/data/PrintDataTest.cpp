// Documents as the host fills them: the values and rows behind SetValue and AddRow, the
// properties, the live-document registry and the invoice breaks of the shared check table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>

#include "data/CheckItemTable.h"
#include "data/DocumentRegistry.h"
#include "data/InvoiceCheckData.h"
#include "data/PrintData.h"
#include "data/PrintRow.h"

namespace invoiceprint {
namespace {

struct DocumentDeleter {
    void operator()(IPrintData *document) const { document->Release(); }
};
using Document = std::unique_ptr<IPrintData, DocumentDeleter>;

Document NewDocument() {
    Document document(NewPrintDocument());
    EXPECT_NE(document, nullptr);
    return document;
}

CPrintData &Inner(const Document &document) { return *FindLiveDocument(document.get()); }

TEST(PrintDataTest, SimpleValuesKeepEveryCallAndReadTheFirst) {
    Document document = NewDocument();
    EXPECT_EQ(document->SetValue("\xBF\xAA\xC6\xB1\xC8\xCB" /* 开票人 */, "A"), 1);
    EXPECT_EQ(document->SetValue("\xBF\xAA\xC6\xB1\xC8\xCB", "B"), 1);
    EXPECT_EQ(document->SetValue("other", ""), 1);
    EXPECT_EQ(document->SetValue(nullptr, "x"), 1);
    EXPECT_EQ(document->SetValue("null", nullptr), 1);

    const CPrintData &inner = Inner(document);
    EXPECT_STREQ(inner.GetValue("\xBF\xAA\xC6\xB1\xC8\xCB"), "A");
    EXPECT_STREQ(inner.GetValue("other"), "");
    EXPECT_EQ(inner.GetValue("missing"), nullptr);
    EXPECT_EQ(inner.GetValue("null"), nullptr);
    EXPECT_EQ(inner.GetValue(nullptr), nullptr);
    EXPECT_EQ(document->GetRowCount(), 0);
}

TEST(PrintDataTest, RowsKeepTheirOrderAndTheLastValueOfAKey) {
    Document document = NewDocument();
    IPrintRow *first = document->NewRow();
    ASSERT_NE(first, nullptr);
    first->SetValue("name", "one");
    first->SetValue("name", "two");
    first->SetValue(nullptr, "x");
    first->SetValue("k", nullptr);
    EXPECT_EQ(document->GetRowCount(), 0) << "a row is not part of the document before AddRow";
    EXPECT_EQ(document->AddRow(first), 1);
    EXPECT_EQ(document->AddRow(document->NewRow()), 1) << "an empty row is still a row";
    IPrintRow *third = document->NewRow();
    third->SetValue("name", "three");
    EXPECT_EQ(document->AddRow(third), 1);
    EXPECT_EQ(document->AddRow(nullptr), 0);

    const CPrintData &inner = Inner(document);
    EXPECT_EQ(document->GetRowCount(), 3);
    EXPECT_EQ(inner.CountRows(), 3);
    struct {
        int position;
        const char *key;
        const char *value;
    } const cases[] = {
        {0, "name", "two"}, {0, "k", ""},   {1, "name", ""},    {2, "name", "three"},
        {3, "name", ""},    {-1, "name", ""}, {0, nullptr, ""},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(inner.GetRowValue(c.position, c.key), c.value) << c.position << " " << (c.key ? c.key : "null");
}

TEST(PrintDataTest, EmptyKeysAndKeysThatArePrefixesOfOthers) {
    Document document = NewDocument();
    document->SetValue("", "empty");
    document->SetValue("ab", "two");
    document->SetValue("a", "one");
    document->SetValue("", "again");
    // A row's empty key beside others: the others are kept, the empty one never reads back.
    IPrintRow *row = document->NewRow();
    row->SetValue("", "dropped");
    row->SetValue("a", "r1");
    row->SetValue("a\xFF", "r2");
    EXPECT_EQ(document->AddRow(row), 1);

    const CPrintData &inner = Inner(document);
    struct {
        const char *key;
        const char *value;  // null: no simple value
        const char *rowValue;
    } const cases[] = {
        {"", "empty", ""}, {"a", "one", "r1"}, {"ab", "two", ""}, {"a\xFF", nullptr, "r2"}, {"abc", nullptr, ""},
        {"b", nullptr, ""},
    };
    for (const auto &c : cases) {
        if (c.value == nullptr)
            EXPECT_EQ(inner.GetValue(c.key), nullptr) << c.key;
        else
            EXPECT_STREQ(inner.GetValue(c.key), c.value) << c.key;
        EXPECT_STREQ(inner.GetRowValue(0, c.key), c.rowValue) << c.key;
    }
}

TEST(PrintDataTest, EveryRowOfALongDocumentReadsAtItsPosition) {
    Document document = NewDocument();
    constexpr int kRows = 5000;
    for (int i = 0; i < kRows; ++i) {
        IPrintRow *row = document->NewRow();
        row->SetValue("n", std::to_string(i).c_str());
        ASSERT_EQ(document->AddRow(row), 1);
    }
    const CPrintData &inner = Inner(document);
    EXPECT_EQ(document->GetRowCount(), kRows);
    EXPECT_EQ(inner.CountRows(), kRows);
    for (int i = 0; i < kRows; ++i) ASSERT_EQ(inner.GetRowValue(i, "n"), std::to_string(i)) << i;
    EXPECT_STREQ(inner.GetRowValue(kRows, "n"), "");
}

TEST(PrintDataTest, PropertiesStartValuesAndUnknownNumbers) {
    Document document = NewDocument();
    const PrintDataProperties &p = Inner(document).Properties();
    // In the order of their numbers: 0, 1, 2, 10, 11, 12, 13, 14, 20.
    auto fields = [&p] {
        return std::make_tuple(p.NotReimbursable, p.CopyMode, int{p.InvoiceKind}, p.IsRefund, p.SingleInvoiceLimit,
                               p.CumulativeLimit, p.CumulativeIssued, p.InvoicesRemaining, p.SummaryKind);
    };
    EXPECT_EQ(fields(), std::make_tuple(0, 1, 0, 0, 0, 0, 0, 0, 0));

    for (int number : {-1, 3, 9, 15, 19, 21, 1000}) document->SetProperty(number, 7);
    EXPECT_EQ(fields(), std::make_tuple(0, 1, 0, 0, 0, 0, 0, 0, 0)) << "an unknown property number changed something";

    const int numbers[] = {0, 1, 2, 10, 11, 12, 13, 14, 20};
    for (int i = 0; i < 9; ++i) document->SetProperty(numbers[i], 258 + i);
    // Property 2 keeps only its low 8 bits: 260 is stored as 4.
    EXPECT_EQ(fields(), std::make_tuple(258, 259, 4, 261, 262, 263, 264, 265, 266));
    document->SetProperty(InvoicePrintInvoiceKind, 258);
    EXPECT_EQ(p.InvoiceKind, 2);
}

TEST(PrintDataTest, ClearEmptiesValuesAndRowsButKeepsProperties) {
    Document document = NewDocument();
    document->SetProperty(InvoicePrintCopyMode, 2);
    document->SetValue("k", "old");
    IPrintRow *row = document->NewRow();
    row->SetValue("name", "old");
    document->AddRow(row);

    EXPECT_EQ(document->Clear(), 1);
    const CPrintData &inner = Inner(document);
    EXPECT_EQ(document->GetRowCount(), 0);
    EXPECT_EQ(inner.CountRows(), 0);
    EXPECT_EQ(inner.GetValue("k"), nullptr);
    EXPECT_STREQ(inner.GetRowValue(0, "name"), "");
    EXPECT_EQ(inner.Properties().CopyMode, 2);

    // The document takes new contents after a Clear, as when it is reused for the next invoice.
    document->SetValue("k", "new");
    document->AddRow(document->NewRow());
    EXPECT_STREQ(inner.GetValue("k"), "new");
    EXPECT_EQ(document->GetRowCount(), 1);
}

class ForeignDocument : public IPrintData {
public:
    int Clear() override { return 1; }
    void Release() override {}
    int GetRowCount() override { return 0; }
    IPrintRow *NewRow() override { return nullptr; }
    int AddRow(IPrintRow *) override { return 0; }
    int SetValue(const char *, const char *) override { return 1; }
    int IsInvoiceBreak(int) override { return 0; }
    void SetProperty(int, int) override {}
};

TEST(PrintDataTest, RegistryKnowsOnlyLiveDocumentsOfThisLibrary) {
    Document a = NewDocument();
    Document b = NewDocument();
    EXPECT_EQ(static_cast<IPrintData *>(FindLiveDocument(a.get())), a.get());
    EXPECT_EQ(static_cast<IPrintData *>(FindLiveDocument(b.get())), b.get());
    EXPECT_EQ(FindLiveDocument(nullptr), nullptr);
    ForeignDocument foreign;
    EXPECT_EQ(FindLiveDocument(&foreign), nullptr);

    IPrintData *released = b.release();
    released->Release();
    EXPECT_EQ(FindLiveDocument(released), nullptr);
    EXPECT_NE(FindLiveDocument(a.get()), nullptr);
}

// A row is live from NewRow until a document adds it, or until the document that made it is
// released; a row that is not live is refused by AddRow and nothing else happens. Under ASan each
// refused call here was a use of freed memory when AddRow trusted the pointer.
class ForeignRow final : public IPrintRow {
public:
    void SetValue(const char *, const char *) override { ++calls; }
    int calls = 0;
};

TEST(PrintDataTest, RowRegistryRefusesRowsThatAreNotLive) {
    Document a = NewDocument();
    Document b = NewDocument();

    IPrintRow *row = a->NewRow();
    ASSERT_NE(row, nullptr);
    row->SetValue("name", "one");
    EXPECT_EQ(static_cast<IPrintRow *>(FindLiveRow(row)), row);
    EXPECT_EQ(a->AddRow(row), 1);
    EXPECT_EQ(FindLiveRow(row), nullptr);
    EXPECT_EQ(a->AddRow(row), 0) << "added twice";
    EXPECT_EQ(b->AddRow(row), 0) << "added already, to another document";
    EXPECT_EQ(a->GetRowCount(), 1);
    EXPECT_EQ(b->GetRowCount(), 0);

    // A row may go to another document than the one that made it, once.
    IPrintRow *moved = a->NewRow();
    moved->SetValue("name", "two");
    EXPECT_EQ(b->AddRow(moved), 1);
    EXPECT_STREQ(Inner(b).GetRowValue(0, "name"), "two");

    // The rows a document made and nobody added go with it.
    IPrintRow *orphan = b->NewRow();
    IPrintRow *kept = a->NewRow();
    IPrintData *released = b.release();
    released->Release();
    EXPECT_EQ(FindLiveRow(orphan), nullptr);
    EXPECT_EQ(a->AddRow(orphan), 0) << "its document was released";
    EXPECT_EQ(static_cast<IPrintRow *>(FindLiveRow(kept)), kept) << "another document's row stays";
    EXPECT_EQ(a->AddRow(kept), 1);

    ForeignRow foreign;
    EXPECT_EQ(a->AddRow(&foreign), 0);
    EXPECT_EQ(a->AddRow(nullptr), 0);
    EXPECT_EQ(FindLiveRow(nullptr), nullptr);
    EXPECT_EQ(foreign.calls, 0);
    EXPECT_EQ(a->GetRowCount(), 2);
    EXPECT_STREQ(Inner(a).GetRowValue(0, "name"), "one");
}

TEST(PrintDataTest, InvoiceBreakIsZeroBeforeAnyCheck) {
    // The table is process-wide, so this must run in a process where no check holder was made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Document document(NewPrintDocument());
            const bool ok = CheckItemTable() == nullptr && document->IsInvoiceBreak(0) == 0 &&
                            document->IsInvoiceBreak(99) == 0;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(PrintDataTest, InvoiceBreakReadsTheLatestCheckFromAnyDocument) {
    Document asked = NewDocument();
    {
        CInvoiceCheckData check;
        check.AddItem("a", "1", "1", "1");
        check.AddItem("b", "1", "1", "1");
        // What the invoice check does when it closes an invoice after the second item.
        check.ItemList().Items[1].EndsInvoice = 1;
        check.ItemList().Items[99].EndsInvoice = 1;
    }
    struct {
        int position;
        int expected;
    } const cases[] = {{0, 0}, {1, 1}, {99, 1}, {-1, 0}, {100, 0}, {1 << 30, 0}};
    for (const auto &c : cases) EXPECT_EQ(asked->IsInvoiceBreak(c.position), c.expected) << c.position;

    CInvoiceCheckData next;  // a new check clears the breaks of the last one
    EXPECT_EQ(asked->IsInvoiceBreak(1), 0);
    EXPECT_EQ(asked->IsInvoiceBreak(99), 0);
}

}  // namespace
}  // namespace invoiceprint
