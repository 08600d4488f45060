// STUB: replaced by the layout work.
#include "layout/InvoicePage.h"

namespace invoiceprint {
int ComposeInvoicePage(const InvoiceRecord &, uint8_t *, int, uint8_t) { return -1; }
}  // namespace invoiceprint
