/*
 * Appends the items of an invoice check to the process-wide table, using itemCount_ as the next
 * free index.
 */
#include "data/InvoiceCheckData.h"

#include "data/CheckItemTable.h"
#include "data/InvoiceItemFill.h"

namespace invoiceprint {

CInvoiceCheckData::CInvoiceCheckData() : items_(ResetCheckItemTable()) {}

int CInvoiceCheckData::AddItem(const char *name, const char *quantity, const char *unitPrice,
                               const char *amount) {
    if (itemCount_ >= kMaxItems) return 0;
    CheckItem &entry = items_[itemCount_];
    FillInvoiceItem(entry.Item, name, quantity, unitPrice, amount);
    // FillInvoiceItem writes only entry.Item, so the break flag is set separately.
    entry.EndsInvoice = 0;
    ++itemCount_;
    return 1;
}

}  // namespace invoiceprint
