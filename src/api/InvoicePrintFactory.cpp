// STUB: replaced by the host interface work.
#include "invoiceprint/InvoicePrint.h"

#define IP_EXPORT __attribute__((visibility("default")))

extern "C" IP_EXPORT IInvoicePrint *CreateInvoicePrint(void) { return nullptr; }
