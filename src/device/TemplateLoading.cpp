// STUB: replaced by the template loading work.
#include "device/BillPrinter.h"

namespace invoiceprint {
int CBillPrinter::LoadTemplate(const char *) { return 0; }
}  // namespace invoiceprint
