// CBillPrinter's invoice check: the check itself lives in check/ and touches no device; the engine
// adds the loaded-template test and lends it the page buffer for its trial pages.
#include "engine/BillPrinter.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {

static_assert(kCheckBufferSize <= kPageBufferSize, "the trial pages fit in the page buffer");

CheckResult CBillPrinter::CheckInvoice(const CheckItemList &list, const InvoiceCheckRecord &limits) {
    if (templateLoaded == 0) return CheckResult::NoTemplate;
    return CheckInvoiceItems(TheTemplate(), list, limits, pageBuffer.data());
}

}  // namespace invoiceprint
