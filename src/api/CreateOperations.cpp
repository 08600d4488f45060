// The three document factories. They make the same kind of document: which one made it does not
// matter to the operation that later takes it, and the document outlives this object.
#include "api/InvoicePrintObject.h"
#include "data/PrintData.h"

namespace invoiceprint {

IPrintData *CInvoicePrint::CreateCheckData() { return NewPrintDocument(); }

IPrintData *CInvoicePrint::CreateInvoiceData() { return NewPrintDocument(); }

IPrintData *CInvoicePrint::CreateSummaryData() { return NewPrintDocument(); }

}  // namespace invoiceprint
