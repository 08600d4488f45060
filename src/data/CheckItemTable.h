// The process-wide table of 100 check items. The check holder puts its items there, the invoice
// check marks the items after which it closes an invoice, and IsInvoiceBreak reads the marks
// after the check has returned. The table is created by the first CInvoiceCheckData, zero-filled
// by every later one, and never freed. Not guarded: one thread at a time.
#ifndef INVOICEPRINT_DATA_CHECKITEMTABLE_H
#define INVOICEPRINT_DATA_CHECKITEMTABLE_H

#include "data/Records.h"

namespace invoiceprint {

inline constexpr int kMaxItems = 100;  // items of one invoice document or check

// Creates the table when it does not exist yet, zero-fills all 100 entries and returns it.
CheckItem *ResetCheckItemTable() noexcept;

// The table, or null before the first ResetCheckItemTable of the process.
CheckItem *CheckItemTable() noexcept;

// 1 when the table exists and the entry at position (0..99) has EndsInvoice set, else 0.
int CheckItemEndsInvoice(int position) noexcept;

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DATA_CHECKITEMTABLE_H
