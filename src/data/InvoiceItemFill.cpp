/*
 * Turns a row's four texts into one fixed-size item by way of the field conversions.
 */
#include "data/InvoiceItemFill.h"

#include "data/FieldConversions.h"

namespace invoiceprint {

void FillInvoiceItem(InvoiceItem &item, const char *name, const char *quantity, const char *unitPrice,
                     const char *amount) {
    CopyTextField(item.Name, sizeof item.Name, name);
    CopyTextField(item.Quantity, sizeof item.Quantity, quantity);
    CopyTextField(item.UnitPrice, sizeof item.UnitPrice, unitPrice);
    CopyTextField(item.Amount, sizeof item.Amount, amount);
    // Reads the caller's text rather than item.Amount, which may have been cut; "12.5" gives 1250.
    item.AmountFen = AmountToFen(amount);
}

}  // namespace invoiceprint
