// The invoice check: trial layouts of the items, one at a time, that tell whether they pass the
// amount limits, the blank invoices left and the detail area, and which item closes each invoice.
// It touches no device; the engine runs it with its page buffer as the scratch page.
#ifndef INVOICEPRINT_CHECK_INVOICECHECK_H
#define INVOICEPRINT_CHECK_INVOICECHECK_H

#include <cstdint>

#include "data/Records.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {

// The bytes of scratch page a check lays its trial invoices out in.
constexpr int kCheckBufferSize = 10240;

// What a check came to. The host hears each failure as its error code, the negated value (1..7).
enum class CheckResult : int {
    Passed = 0,
    NoTemplate = -1,       // no template is loaded (the engine's own test, before any trial)
    TooLong = -2,          // a variable-length invoice grows past its detail rows
    ItemCount = -3,        // no items, or more than 100
    SingleLimit = -4,      // an item above the single-invoice limit
    CumulativeLimit = -5,  // above the cumulative allowance (on a roll, the invoice total above
                           // the single-invoice limit)
    General = -6,          // no item array, a layout that fails otherwise, no memory
    NoInvoices = -7,       // not enough blank invoices
};

// Checks list against limits with loaded, the template its trial pages are laid out with,
// laying each trial out in scratch (kCheckBufferSize bytes, overwritten). Sets EndsInvoice of every
// item it reaches (1 where an invoice ends). Passed when the items pass, else the failure (any
// but NoTemplate). Never throws.
CheckResult CheckInvoiceItems(const PrintTemplate &loaded, const CheckItemList &list, const InvoiceCheckRecord &limits,
                              uint8_t *scratch);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_CHECK_INVOICECHECK_H
