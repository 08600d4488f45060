// From a filled document to the packed records, as the check and print operations do it: read
// into a holder, pack, and compare the whole record with the one expected, so a value that lands
// in the wrong field or a byte written past one shows as well as a wrong value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "common/GbkLiterals.h"
#include "data/CheckItemTable.h"
#include "data/DocumentReaders.h"
#include "data/DocumentRegistry.h"
#include "data/InvoiceCheckData.h"
#include "data/InvoiceData.h"
#include "data/PrintData.h"
#include "data/RecordPacking.h"
#include "data/SummaryData.h"

namespace invoiceprint {
namespace {

// A separate literal, so a hex escape always ends at its closing quote: in "\xD0" "A" the A stays
// a letter, while "\xD0A" would be read as one longer escape.
#define ZHONG "\xD6\xD0" /* 中 */

// Documents go back through Release, which also drops them from the live registry; a plain delete
// through the interface pointer is not how they end.
struct DocumentDeleter {
    void operator()(IPrintData *document) const { document->Release(); }
};
using Document = std::unique_ptr<IPrintData, DocumentDeleter>;
using Fill = std::function<void(IPrintData &)>;

// Fills the document through the host's interface only, so each test starts from what SetValue,
// SetProperty and AddRow really store.
Document MakeDocument(const Fill &fill) {
    Document document(NewPrintDocument());
    fill(*document);
    return document;
}

// Goes from the host's pointer to the object behind it by way of the registry. The lookup gives
// null for a document that is not live, and the result is dereferenced unchecked, so call this
// only while the Document still owns its pointer. The reference ends with the document.
const CPrintData &Inner(const Document &document) { return *FindLiveDocument(document.get()); }

// Adds one complete item row. Once the document has taken the row it is no longer live, so the
// pointer must not be used after the last call. The result of AddRow is dropped here; tests that
// depend on the number of rows check it themselves.
void AddRow(IPrintData &document, const char *name, const char *quantity, const char *unitPrice, const char *amount) {
    IPrintRow *row = document.NewRow();
    row->SetValue(gbk::kKeyItemName, name);
    row->SetValue(gbk::kKeyItemQuantity, quantity);
    row->SetValue(gbk::kKeyItemUnitPrice, unitPrice);
    row->SetValue(gbk::kKeyItemAmount, amount);
    document.AddRow(row);
}

// "" when the two objects hold the same bytes, else the first differing offsets.
template <typename T>
std::string ByteDiff(const T &actual, const T &expected) {
    // Unsigned bytes keep the report readable: 0xEE as a negative char would be widened and
    // printed as FFFFFFEE.
    const auto *a = reinterpret_cast<const unsigned char *>(&actual);
    const auto *e = reinterpret_cast<const unsigned char *>(&expected);
    std::string diff;
    int shown = 0;
    // Stops after twelve differences, so a record that is wrong throughout still gives a short
    // message. An empty result therefore means that every byte was compared and matched.
    for (size_t i = 0; i < sizeof(T) && shown < 12; ++i) {
        if (a[i] == e[i]) continue;
        char line[48];
        // The longest line is 45 characters, with a 20-digit offset, so 48 bytes hold it and its
        // terminator.
        std::snprintf(line, sizeof line, "offset %zu: %02X, expected %02X\n", i, a[i], e[i]);
        diff += line;
        ++shown;
    }
    return diff;
}

// N comes from the field but is not checked against the list: the list must not be longer than the
// field. Bytes after the list keep their value, which is how {0x12} describes a partly filled
// field of a zeroed record.
template <size_t N>
void SetBytes(uint8_t (&field)[N], std::initializer_list<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), field);
}

// Copies at most N - 1 bytes and writes no terminator, so the field must be zero beforehand. It
// cuts by bytes without regard to two-byte characters; expected texts are therefore passed in
// already shortened to whole characters.
template <size_t N>
void SetText(char (&field)[N], const char *text) {
    std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

// Every case runs the same path: fill a document, read it into a holder, pack the holder over a
// record full of 0x5A, then compare all bytes with a zero record to which only the case's own
// changes were applied.
TEST(RecordPackingTest, InvoiceRecordFromTheHeaderValuesAndProperties) {
    struct Case {
        const char *name;
        Fill fill;
        std::function<void(InvoiceRecord &)> expect;  // applied to a zero record with CopyKind 1
    };
    // An expectation that changes nothing is a check too: property 0 set to 2 must leave
    // NotReimbursable at zero, since only the value 1 sets it.
    const Case cases[] = {
        {"empty document", [](IPrintData &) {}, [](InvoiceRecord &) {}},
        {"machine number 123", [](IPrintData &d) { d.SetValue(gbk::kKeyMachineNo, "123"); },
         [](InvoiceRecord &r) { SetBytes(r.MachineNo, {0x01, 0x23}); }},
        {"machine number 12A4", [](IPrintData &d) { d.SetValue(gbk::kKeyMachineNo, "12A4"); },
         [](InvoiceRecord &r) { SetBytes(r.MachineNo, {0x12}); }},
        {"machine number cut to 16 digits",
         [](IPrintData &d) { d.SetValue(gbk::kKeyMachineNo, "12345678901234567"); },
         [](InvoiceRecord &r) { SetBytes(r.MachineNo, {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56}); }},
        {"twelve-digit issue date", [](IPrintData &d) { d.SetValue(gbk::kKeyIssueDate, "201004060139"); },
         [](InvoiceRecord &r) { SetBytes(r.IssueDate, {0x20, 0x10, 0x04, 0x06, 0x01, 0x39, 0x00}); }},
        {"invoice number and total",
         [](IPrintData &d) {
             // The leading blank and zeros are skipped, giving 12345. In the total below, a single
             // fraction digit counts as tenths, so "12.5" is 1250 fen.
             d.SetValue(gbk::kKeyInvoiceNo, " 00012345");
             d.SetValue(gbk::kKeyTotal, "12.5");
         },
         [](InvoiceRecord &r) {
             r.InvoiceNo = 12345;
             r.TotalFen = 1250;
         }},
        {"20-digit fiscal code", [](IPrintData &d) { d.SetValue(gbk::kKeyFiscalCode, "0000000012" "0000000034"); },
         [](InvoiceRecord &r) { SetBytes(r.FiscalCode, {0, 0, 0, 0x0C, 0, 0, 0, 0x22}); }},
        {"5-digit fiscal code", [](IPrintData &d) { d.SetValue(gbk::kKeyFiscalCode, "12345"); },
         [](InvoiceRecord &r) { SetBytes(r.FiscalCode, {0, 0, 0x30, 0x39, 0, 0, 0x30, 0x39}); }},
        {"property 0 = 2", [](IPrintData &d) { d.SetProperty(InvoicePrintNotReimbursable, 2); },
         [](InvoiceRecord &) {}},
        {"property 0 = 1", [](IPrintData &d) { d.SetProperty(InvoicePrintNotReimbursable, 1); },
         [](InvoiceRecord &r) { r.NotReimbursable = 1; }},
        {"properties 1 and 2",
         [](IPrintData &d) {
             // The document stores 258 whole; the record receives only the low byte, 258 - 256 =
             // 2.
             d.SetProperty(InvoicePrintCopyMode, 258);
             d.SetProperty(InvoicePrintInvoiceKind, 3);
         },
         [](InvoiceRecord &r) {
             r.CopyKind = 2;
             r.InvoiceKind = 3;
         }},
        {"each text in its own field",
         [](IPrintData &d) {
             d.SetValue(gbk::kKeyPayeeName, "payee");
             d.SetValue(gbk::kKeyTaxNo, "tax");
             d.SetValue(gbk::kKeyIssuer, "issuer");
             d.SetValue(gbk::kKeyPayerName, "payer");
         },
         [](InvoiceRecord &r) {
             SetText(r.PayeeName, "payee");
             SetText(r.TaxNo, "tax");
             SetText(r.Issuer, "issuer");
             SetText(r.PayerName, "payer");
         }},
        {"issuer set twice keeps the first",
         [](IPrintData &d) {
             // Simple values read back the first call for a key, the opposite of row values, where
             // the last one wins.
             d.SetValue(gbk::kKeyIssuer, "A");
             d.SetValue(gbk::kKeyIssuer, "B");
         },
         [](InvoiceRecord &r) { SetText(r.Issuer, "A"); }},
        {"long texts cut at a character boundary",
         [](IPrintData &d) {
             // The issuer is 1 + 5 * 2 = 11 bytes; a cut at ten would split the fifth character,
             // so nine bytes remain. The payee is 201 bytes; a cut at 200 would split the
             // hundredth character, so 99 are kept after the x. The one-byte texts lose just their
             // excess: 30 digits become 20, and the Z after 200 letters goes.
             d.SetValue(gbk::kKeyIssuer, "A" ZHONG ZHONG ZHONG ZHONG ZHONG);
             d.SetValue(gbk::kKeyTaxNo, std::string(30, '9').c_str());
             d.SetValue(gbk::kKeyPayerName, (std::string(200, 'p') + "Z").c_str());
             std::string payee = "x";
             for (int i = 0; i < 100; ++i) payee += ZHONG;
             d.SetValue(gbk::kKeyPayeeName, payee.c_str());
         },
         [](InvoiceRecord &r) {
             SetText(r.Issuer, "A" ZHONG ZHONG ZHONG ZHONG);
             SetText(r.TaxNo, std::string(20, '9').c_str());
             SetText(r.PayerName, std::string(200, 'p').c_str());
             std::string payee = "x";
             for (int i = 0; i < 99; ++i) payee += ZHONG;
             SetText(r.PayeeName, payee.c_str());
         }},
    };
    for (const Case &c : cases) {
        Document document = MakeDocument(c.fill);
        CInvoiceData data;
        EXPECT_EQ(ReadInvoiceData(Inner(document), data), 1);
        InvoiceRecord record;
        std::memset(&record, 0x5A, sizeof record);  // the packer must zero what it does not fill
        PackInvoiceRecord(record, data);

        InvoiceRecord expected{};
        // A new document has CopyMode 1, so even an empty one packs this value. The case's own
        // changes come afterwards and may replace it.
        expected.CopyKind = 1;
        // The record carries a pointer to the holder's item table, not the items, so both sides
        // must name the same table for the bytes to agree.
        expected.Items = data.Items();
        c.expect(expected);
        EXPECT_EQ(ByteDiff(record, expected), "") << c.name;
    }
}

TEST(RecordPackingTest, RowsBecomeItemsUpToOneHundred) {
    Document document = MakeDocument([](IPrintData &d) {
        IPrintRow *first = d.NewRow();
        // The second value for the same key replaces this one, so "old" must not reach the item.
        first->SetValue(gbk::kKeyItemName, "old");
        first->SetValue(gbk::kKeyItemName, "apple");
        first->SetValue(gbk::kKeyItemQuantity, "2");
        first->SetValue(gbk::kKeyItemUnitPrice, "6.25");
        first->SetValue(gbk::kKeyItemAmount, "12.5");
        d.AddRow(first);
        d.AddRow(d.NewRow());
        AddRow(d, "x" ZHONG ZHONG ZHONG ZHONG ZHONG ZHONG ZHONG ZHONG ZHONG ZHONG, "1", "1", "1");
        // Three rows are in already; 3 to 99 adds 97 more and reaches exactly one hundred, the
        // last being "item99".
        for (int i = 3; i < 100; ++i) AddRow(d, ("item" + std::to_string(i)).c_str(), "1", "0.01", "0.01");
    });
    ASSERT_EQ(document->GetRowCount(), 100);
    CInvoiceData data;
    ASSERT_EQ(ReadInvoiceData(Inner(document), data), 1);
    InvoiceRecord record;
    PackInvoiceRecord(record, data);
    ASSERT_EQ(record.ItemCount, 100);
    InvoiceItem *const items = record.Items;  // copied out: the member is packed
    ASSERT_EQ(items, data.Items());

    InvoiceItem expected[4] = {};
    SetText(expected[0].Name, "apple");
    SetText(expected[0].Quantity, "2");
    SetText(expected[0].UnitPrice, "6.25");
    SetText(expected[0].Amount, "12.5");
    expected[0].AmountFen = 1250;
    // expected[1]: the empty row is an item of empty texts
    SetText(expected[2].Name, "x" ZHONG ZHONG ZHONG ZHONG ZHONG ZHONG ZHONG ZHONG ZHONG);
    SetText(expected[2].Quantity, "1");
    SetText(expected[2].UnitPrice, "1");
    SetText(expected[2].Amount, "1");
    expected[2].AmountFen = 100;
    SetText(expected[3].Name, "item99");
    SetText(expected[3].Quantity, "1");
    SetText(expected[3].UnitPrice, "0.01");
    SetText(expected[3].Amount, "0.01");
    expected[3].AmountFen = 1;
    // Maps the four expected items to their places in the table: the three special rows and the
    // last one that fits.
    const int positions[] = {0, 1, 2, 99};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ByteDiff(items[positions[i]], expected[i]), "") << "item " << positions[i];

    CInvoiceData full;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(full.AddItem("a", "1", "1", "1"), 1);
    EXPECT_EQ(full.AddItem("b", "1", "1", "1"), 0);
    EXPECT_EQ(full.GetItemCount(), 100);

    // One row more than the records hold: the document is refused whole, not printed short.
    AddRow(*document, "dropped", "1", "9", "9");
    CInvoiceData over;
    // A mark that shows the refusal comes before any header value is read: reading the document
    // would have replaced it.
    over.PayerName = "kept";
    EXPECT_EQ(ReadInvoiceData(Inner(document), over), 0);
    EXPECT_EQ(over.GetItemCount(), 0);
    EXPECT_EQ(over.PayerName, "kept");
}

TEST(RecordPackingTest, CheckRecordAndItemList) {
    Document document = MakeDocument([](IPrintData &d) {
        d.SetProperty(InvoicePrintIsRefund, 1);
        d.SetProperty(InvoicePrintSingleInvoiceLimit, 100000);
        // A negative limit has to pass through to the record with its sign.
        d.SetProperty(InvoicePrintCumulativeLimit, -2);
        d.SetProperty(InvoicePrintCumulativeIssued, 3);
        d.SetProperty(InvoicePrintInvoicesRemaining, 4);
        d.SetValue(gbk::kKeyMachineNo, "123");  // a check packs no header values
        for (int i = 0; i < 100; ++i) AddRow(d, "a", "1", "1", "0.5");
    });
    CInvoiceCheckData data;
    ASSERT_EQ(ReadCheckData(Inner(document), data), 1);
    // The refund flag is checked on the holder, as the expected record below sets nothing but the
    // two limits, the issued amount and the remaining count.
    EXPECT_EQ(data.IsRefund, 1);
    InvoiceCheckRecord record;
    std::memset(&record, 0x5A, sizeof record);
    PackCheckRecord(record, data);
    InvoiceCheckRecord expected{};
    expected.SingleInvoiceLimitFen = 100000;
    expected.CumulativeLimitFen = -2;
    expected.CumulativeIssuedFen = 3;
    expected.InvoicesRemaining = 4;
    EXPECT_EQ(ByteDiff(record, expected), "");

    // The list points into the table shared by all check holders. These checks must come before
    // the next holder is made, because its construction clears the rows.
    const CheckItemList list = data.ItemList();
    EXPECT_EQ(list.Count, 100);
    EXPECT_EQ(list.Items, CheckItemTable());
    const CheckItem last = list.Items[99];
    EXPECT_EQ(last.Item.AmountFen, 50);
    EXPECT_EQ(last.EndsInvoice, 0);

    AddRow(*document, "b", "1", "1", "0.5");
    CInvoiceCheckData over;
    EXPECT_EQ(ReadCheckData(Inner(document), over), 0);
    EXPECT_EQ(over.ItemList().Count, 0);
    EXPECT_EQ(over.IsRefund, 0) << "a refused document is not read at all";

    Document empty = MakeDocument([](IPrintData &) {});
    CInvoiceCheckData none;
    ReadCheckData(Inner(empty), none);
    EXPECT_EQ(none.ItemList().Count, 0);
    const char firstByte = none.ItemList().Items[0].Item.Name[0];
    EXPECT_EQ(firstByte, '\0') << "a new check holder clears the shared table";
}

// The document holds every value in all cases, so code and numbers missing from a record were left
// out by the packing, not by the input.
TEST(RecordPackingTest, SummaryRecordPacksInvoiceCodeAndNumbersOnlyForKindZero) {
    const Fill fill = [](IPrintData &d) {
        d.SetValue(gbk::kKeyInvoiceCode, "12345678901234567890");
        d.SetValue(gbk::kKeyFirstInvoiceNo, "1001");
        d.SetValue(gbk::kKeyLastInvoiceNo, "1050");
        d.SetValue(gbk::kKeyNormalCount, "45");
        d.SetValue(gbk::kKeyRefundCount, "3");
        d.SetValue(gbk::kKeyVoidCount, "2");
        d.SetValue(gbk::kKeyNormalAmount, "1234.5");
        // The sign survives although the whole part is zero: the result is -50, not 50.
        d.SetValue(gbk::kKeyRefundAmount, "-0.50");
        d.SetValue(gbk::kKeyPeriodStart, "20100401");
        // Ten digits would make five bytes; the field takes four, so the trailing 12 is dropped.
        d.SetValue(gbk::kKeyPeriodEnd, "2010043012");
        d.SetValue(gbk::kKeyTaxpayerName, "payer");
        d.SetValue(gbk::kKeyTaxNo, "tax");
        d.SetValue(gbk::kKeySummaryMachineNo, "123");
        d.SetValue(gbk::kKeyStatTime, "2010-04-30 12:00" ZHONG);
    };
    auto common = [](SummaryRecord &r) {
        r.NormalCount = 45;
        r.RefundCount = 3;
        r.VoidCount = 2;
        r.NormalAmountFen = 123450;
        r.RefundAmountFen = -50;
        SetBytes(r.PeriodStart, {0x20, 0x10, 0x04, 0x01});
        SetBytes(r.PeriodEnd, {0x20, 0x10, 0x04, 0x30});
        SetText(r.TaxpayerName, "payer");
        SetText(r.TaxNo, "tax");
        SetBytes(r.MachineNo, {0x01, 0x23});
        SetText(r.StatTime, "2010-04-30 12:00");
    };
    struct {
        int kind;
        uint8_t packedKind;
        // The choice follows the kind after it is cut to a byte: 256 becomes 0 and packs the code,
        // 258 becomes 2 and does not.
        bool withCode;
    } const cases[] = {{0, 0, true}, {1, 1, false}, {256, 0, true}, {258, 2, false}};
    for (const auto &c : cases) {
        Document document = MakeDocument(fill);
        document->SetProperty(InvoicePrintSummaryKind, c.kind);
        CSummaryData data;
        ReadSummaryData(Inner(document), data);
        SummaryRecord record;
        std::memset(&record, 0x5A, sizeof record);
        PackSummaryRecord(record, data);

        SummaryRecord expected{};
        expected.SummaryKind = c.packedKind;
        if (c.withCode) {
            SetBytes(expected.InvoiceCode, {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90});
            expected.FirstInvoiceNo = 1001;
            expected.LastInvoiceNo = 1050;
        }
        common(expected);
        EXPECT_EQ(ByteDiff(record, expected), "") << "property 20 = " << c.kind;
    }
}

TEST(RecordPackingTest, ReadingLeavesTheDocumentAsItWasAndGivesTheSameTwice) {
    Document document = MakeDocument([](IPrintData &d) {
        d.SetValue(gbk::kKeyInvoiceNo, "7");
        d.SetValue(gbk::kKeyIssuer, "A");
        d.SetValue(gbk::kKeyIssuer, "B");
        d.SetValue(gbk::kKeyTotal, "3.5");
        d.SetValue(gbk::kKeyIssueDate, "201004060139");
        d.SetProperty(InvoicePrintCopyMode, 2);
        AddRow(d, "a", "1", "1.5", "1.5");
        AddRow(d, "b", "2", "1", "2");
    });
    const CPrintData &inner = Inner(document);

    // The caller supplies the holder, so its item table is still there for the comparison after
    // the record has been returned.
    auto pack = [&](CInvoiceData &data) {
        ReadInvoiceData(inner, data);
        InvoiceRecord record;
        PackInvoiceRecord(record, data);
        record.Items = nullptr;  // each holder has its own table; the tables are compared apart
        return record;
    };
    CInvoiceData first, second;
    const InvoiceRecord a = pack(first);
    {
        // The block ends the check holder before the second read, and its use must not disturb
        // either the document or the first holder's items.
        CInvoiceCheckData check;  // a check in between reads the same document
        ReadCheckData(inner, check);
        EXPECT_EQ(check.GetItemCount(), 2);
    }
    const InvoiceRecord b = pack(second);
    EXPECT_EQ(ByteDiff(a, b), "");
    // Only the two filled items are compared, byte for byte, across two separate tables.
    EXPECT_EQ(std::memcmp(first.Items(), second.Items(), 2 * sizeof(InvoiceItem)), 0);

    EXPECT_EQ(document->GetRowCount(), 2);
    EXPECT_EQ(inner.CountRows(), 2);
    EXPECT_STREQ(inner.GetValue(gbk::kKeyIssuer), "A");
    EXPECT_STREQ(inner.GetRowValue(1, gbk::kKeyItemName), "b");
    EXPECT_EQ(inner.Properties().CopyMode, 2);
}

}  // namespace
}  // namespace invoiceprint
