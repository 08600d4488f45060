// STUB: replaced by the check and print work. Each operation catches everything (GuardHostCall).
#include "api/InvoicePrint.h"

namespace invoiceprint {
int CInvoicePrint::CheckInvoice(IPrintData *) { return 0; }
int CInvoicePrint::PrintInvoice(IPrintData *) { return 0; }
int CInvoicePrint::PrintSummary(IPrintData *) { return 0; }
}  // namespace invoiceprint
