// STUB: replaced by the invoice check work.
#include "device/BillPrinter.h"

namespace invoiceprint {
int CBillPrinter::CheckInvoice(const CheckItemList &, const InvoiceCheckRecord &) { return -6; }
}  // namespace invoiceprint
