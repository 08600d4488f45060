/*
 * Copies a print-data document into the typed holder that a print, a check or a summary works
 * from. Each public reader takes the document's properties straight from its property block, then
 * looks up its header values by GBK key through small helpers that convert to text, number or fen.
 * The invoice and check readers first test the row count and finish by passing the rows to the
 * holder. No lock is taken here, so the caller keeps the document lock for the whole call;
 * otherwise the values and rows could come from different states of the document.
 */
#include "data/DocumentReaders.h"

#include "common/GbkLiterals.h"
#include "data/CheckItemTable.h"
#include "data/FieldConversions.h"
#include "data/InvoiceCheckData.h"
#include "data/InvoiceData.h"
#include "data/PrintData.h"
#include "data/SummaryData.h"

namespace invoiceprint {
namespace {

// A null from GetValue means the key is absent and the holder's earlier value stays, while an
// empty value still overwrites it. The text is copied into the field, so the holder does not
// depend on the document afterwards.
void ReadText(const CPrintData &document, const char *key, std::string &field) {
    if (const char *value = document.GetValue(key)) field = value;
}

void ReadNumber(const CPrintData &document, const char *key, int32_t &field) {
    if (const char *value = document.GetValue(key)) field = ReadDecimal(value);
}

// The amount is stored as whole fen, so "12.50" becomes 1250 and later sums and comparisons need
// no fractions.
void ReadFen(const CPrintData &document, const char *key, int32_t &field) {
    if (const char *value = document.GetValue(key)) field = AmountToFen(value);
}

// The records hold 100 items; a document with more is refused as a whole rather than checked or
// printed without its last items.
bool FitsTheRecords(const CPrintData &document) { return document.CountRows() <= kMaxItems; }

// A template because the invoice and check holders each bring their own AddItem, which decides
// where an item is stored.
template <typename Holder>
void ReadItems(const CPrintData &document, Holder &data) {
    for (int position = 0; position < document.CountRows(); ++position) {
        // Positions are 0-based here, unlike the 1-based row numbers in the rules' messages. When
        // AddItem returns false the remaining rows are skipped.
        if (!data.AddItem(document.GetRowValue(position, gbk::kKeyItemName),
                          document.GetRowValue(position, gbk::kKeyItemQuantity),
                          document.GetRowValue(position, gbk::kKeyItemUnitPrice),
                          document.GetRowValue(position, gbk::kKeyItemAmount)))
            break;
    }
}

}  // namespace

int ReadInvoiceData(const CPrintData &document, CInvoiceData &data) {
    // Tested before the first assignment, so a document of 101 rows returns 0 with nothing in the
    // holder changed; 100 rows still pass.
    if (!FitsTheRecords(document)) return 0;
    const PrintDataProperties &properties = document.Properties();
    data.NotReimbursable = properties.NotReimbursable;
    data.CopyMode = properties.CopyMode;
    data.InvoiceKind = properties.InvoiceKind;
    ReadNumber(document, gbk::kKeyInvoiceNo, data.InvoiceNo);
    // Copying a text may throw, which leaves the fields above already filled, so a holder is not
    // usable after an exception.
    ReadText(document, gbk::kKeyMachineNo, data.MachineNo);
    ReadText(document, gbk::kKeyPayeeName, data.PayeeName);
    ReadText(document, gbk::kKeyTaxNo, data.TaxNo);
    ReadText(document, gbk::kKeyIssueDate, data.IssueDate);
    ReadText(document, gbk::kKeyIssuer, data.Issuer);
    ReadText(document, gbk::kKeyPayerName, data.PayerName);
    ReadFen(document, gbk::kKeyTotal, data.TotalFen);
    ReadText(document, gbk::kKeyFiscalCode, data.FiscalCode);
    ReadItems(document, data);
    return 1;
}

int ReadCheckData(const CPrintData &document, CInvoiceCheckData &data) {
    if (!FitsTheRecords(document)) return 0;
    const PrintDataProperties &properties = document.Properties();
    data.IsRefund = properties.IsRefund;
    data.SingleInvoiceLimit = properties.SingleInvoiceLimit;
    data.CumulativeLimit = properties.CumulativeLimit;
    data.CumulativeIssued = properties.CumulativeIssued;
    data.InvoicesRemaining = properties.InvoicesRemaining;
    // These items land in the process-wide check table, so the caller must have held
    // CheckItemTableLock since before it made the holder, and taken the document lock after it.
    ReadItems(document, data);
    return 1;
}

// There is no row limit here because rows are ignored: a summary document with more than 100 rows
// is still read.
int ReadSummaryData(const CPrintData &document, CSummaryData &data) {
    data.SummaryKind = document.Properties().SummaryKind;
    ReadNumber(document, gbk::kKeyNormalCount, data.NormalCount);
    ReadNumber(document, gbk::kKeyRefundCount, data.RefundCount);
    ReadNumber(document, gbk::kKeyVoidCount, data.VoidCount);
    ReadFen(document, gbk::kKeyNormalAmount, data.NormalAmountFen);
    ReadFen(document, gbk::kKeyRefundAmount, data.RefundAmountFen);
    ReadText(document, gbk::kKeyPeriodStart, data.PeriodStart);
    ReadText(document, gbk::kKeyPeriodEnd, data.PeriodEnd);
    ReadText(document, gbk::kKeyTaxpayerName, data.TaxpayerName);
    ReadText(document, gbk::kKeyTaxNo, data.TaxNo);
    // The summary has its own key for the machine number, whereas the tax number above shares the
    // invoice's key.
    ReadText(document, gbk::kKeySummaryMachineNo, data.MachineNo);
    ReadText(document, gbk::kKeyInvoiceCode, data.InvoiceCode);
    ReadNumber(document, gbk::kKeyFirstInvoiceNo, data.FirstInvoiceNo);
    ReadNumber(document, gbk::kKeyLastInvoiceNo, data.LastInvoiceNo);
    ReadText(document, gbk::kKeyStatTime, data.StatTime);
    return 1;
}

}  // namespace invoiceprint
