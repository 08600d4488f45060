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

// Checks list against limits with loaded, the template its trial pages are laid out with,
// laying each trial out in scratch (kCheckBufferSize bytes, overwritten). Sets EndsInvoice of every
// item it reaches (1 where an invoice ends). Returns 0 when the items pass, -2 when a
// variable-length invoice grows too long, -3 for no items or more than 100, -4 an item above the
// single-invoice limit, -5 above the cumulative allowance (or, on a roll, the invoice total above
// the single-invoice limit), -6 a general error (no item array, a layout that fails otherwise, no
// memory), -7 not enough blank invoices. Never throws.
int CheckInvoiceItems(const PrintTemplate &loaded, const CheckItemList &list, const InvoiceCheckRecord &limits,
                      uint8_t *scratch);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_CHECK_INVOICECHECK_H
