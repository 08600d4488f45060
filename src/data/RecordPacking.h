// Packing a data holder into its fixed record. Each record is zero-filled first; a field whose
// holder value is empty or 0 stays zero. Texts are cut to their fields at a character boundary,
// BCD digits to the field's width.
#ifndef INVOICEPRINT_DATA_RECORDPACKING_H
#define INVOICEPRINT_DATA_RECORDPACKING_H

#include "data/Records.h"

namespace invoiceprint {

class CInvoiceData;
class CInvoiceCheckData;
struct CSummaryData;

// record.Items refers to data's item table (the print job may rewrite the record and its items),
// so the record is valid only while data lives.
void PackInvoiceRecord(InvoiceRecord &record, CInvoiceData &data);

// The reserved fields stay zero; then the four limits. IsRefund is not packed: the caller reads it
// from the holder.
void PackCheckRecord(InvoiceCheckRecord &record, const CInvoiceCheckData &data);

// InvoiceCode, FirstInvoiceNo and LastInvoiceNo are packed only when SummaryKind is 0.
void PackSummaryRecord(SummaryRecord &record, const CSummaryData &data);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DATA_RECORDPACKING_H
