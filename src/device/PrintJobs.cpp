// STUB: replaced by the print job work.
#include "device/BillPrinter.h"

namespace invoiceprint {
int CBillPrinter::PrintInvoice(InvoiceRecord &, uint8_t) { return 0; }
int CBillPrinter::PrintSummary(const SummaryRecord &, int) { return 0; }
int CBillPrinter::SendPage(const uint8_t *, int) { return 0; }
}  // namespace invoiceprint
