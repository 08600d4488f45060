// STUB: replaced by the document work. Each operation catches everything (GuardHostCall).
#include "api/InvoicePrint.h"

namespace invoiceprint {
IPrintData *CInvoicePrint::CreateCheckData() { return nullptr; }
IPrintData *CInvoicePrint::CreateInvoiceData() { return nullptr; }
IPrintData *CInvoicePrint::CreateSummaryData() { return nullptr; }
}  // namespace invoiceprint
