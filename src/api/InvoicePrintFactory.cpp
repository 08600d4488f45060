// The library's one export.
#include "api/InvoicePrint.h"

#define IP_EXPORT __attribute__((visibility("default")))

extern "C" IP_EXPORT IInvoicePrint *CreateInvoicePrint(void) { return invoiceprint::CInvoicePrint::Create(); }
