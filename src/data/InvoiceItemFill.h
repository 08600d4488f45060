// Filling one InvoiceItem from the four texts of a document row, shared by both item holders.
#ifndef INVOICEPRINT_DATA_INVOICEITEMFILL_H
#define INVOICEPRINT_DATA_INVOICEITEMFILL_H

#include "data/Records.h"

namespace invoiceprint {

// Overwrites item: the texts cut to 20 bytes at a character boundary (null counts as empty), and
// AmountFen converted from the whole amount text.
void FillInvoiceItem(InvoiceItem &item, const char *name, const char *quantity, const char *unitPrice,
                     const char *amount);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DATA_INVOICEITEMFILL_H
