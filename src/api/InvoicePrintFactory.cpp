// The library's one export.
#include "api/InvoicePrintObject.h"
#include "platform/Export.h"

extern "C" INVOICEPRINT_EXPORT IInvoicePrint *CreateInvoicePrint(void) {
    return invoiceprint::CInvoicePrint::Create();
}
