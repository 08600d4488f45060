// STUB: replaced by the summary layout work.
#include "template/SummaryLayout.h"

namespace invoiceprint {
int ComposeSummaryPage(const SummaryRecord &, uint8_t *, int) { return -1; }
}  // namespace invoiceprint
