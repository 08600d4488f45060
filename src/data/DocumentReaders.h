// Reading a print-data document into a typed data holder. The document is not changed, so it can
// be read again (checked, then printed, or printed twice) with the same result.
#ifndef INVOICEPRINT_DATA_DOCUMENTREADERS_H
#define INVOICEPRINT_DATA_DOCUMENTREADERS_H

namespace invoiceprint {

class CPrintData;
class CInvoiceData;
class CInvoiceCheckData;
struct CSummaryData;

// Properties 0, 1, 2, the header values, and one item per row. A missing key leaves its field as
// the holder had it. Returns 1, or 0 with the holder untouched when the document has more rows
// than the 100 items the records hold. Throws std::bad_alloc when the holder's texts cannot be
// copied; callers at the host interface catch it.
int ReadInvoiceData(const CPrintData &document, CInvoiceData &data);

// Properties 10..14 and one item per row into the shared check-item table. Returns 1, or 0 with
// the holder untouched when the document has more than 100 rows.
int ReadCheckData(const CPrintData &document, CInvoiceCheckData &data);

// Property 20 and the summary values (the rows are not read). Returns 1. May throw as above.
int ReadSummaryData(const CPrintData &document, CSummaryData &data);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DATA_DOCUMENTREADERS_H
