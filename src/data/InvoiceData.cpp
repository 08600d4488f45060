/*
 * Gathers an invoice's items in an array inside the holder itself, refusing any beyond kMaxItems.
 */
#include "data/InvoiceData.h"

#include "data/InvoiceItemFill.h"

namespace invoiceprint {

CInvoiceData::CInvoiceData() = default;

int CInvoiceData::AddItem(const char *name, const char *quantity, const char *unitPrice, const char *amount) {
    if (itemCount_ >= kMaxItems) return 0;
    FillInvoiceItem(items_[itemCount_], name, quantity, unitPrice, amount);
    // Raised after the fill, so GetItemCount covers only filled entries.
    ++itemCount_;
    return 1;
}

}  // namespace invoiceprint
