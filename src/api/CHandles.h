// What the C interface's files share about its handles: the C++ object behind a printer handle.
#ifndef INVOICEPRINT_API_CHANDLES_H
#define INVOICEPRINT_API_CHANDLES_H

#include "invoiceprint/invoiceprint.h"

class IInvoicePrint;

namespace invoiceprint {

// The object of a printer handle; null for a null handle.
IInvoicePrint *PrinterObject(invoiceprint_printer *printer);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_API_CHANDLES_H
