// The process-wide table of 100 check items. The check holder puts its items there, the invoice
// check marks the items after which it closes an invoice, and IsInvoiceBreak reads the marks
// after the check has returned. The table is created by the first CInvoiceCheckData, zero-filled
// by every later one, and never freed.
//
// Guarded by CheckItemTableLock(): a check holds it from the moment its holder resets the table
// until it has marked the breaks, so another thread's check never mixes its items in and
// IsInvoiceBreak never reads a table half written. Lock order: inside the template lock, before the
// document lock (the check reads its document while it holds the table); never taken while the
// document lock is held.
#ifndef INVOICEPRINT_DATA_CHECKITEMTABLE_H
#define INVOICEPRINT_DATA_CHECKITEMTABLE_H

#include <mutex>

#include "data/Records.h"

namespace invoiceprint {

inline constexpr int kMaxItems = 100;  // items of one invoice document or check

// The lock of the table. A check takes it before it makes its CInvoiceCheckData.
std::mutex &CheckItemTableLock() noexcept;

// Creates the table when it does not exist yet, zero-fills all 100 entries and returns it.
CheckItem *ResetCheckItemTable() noexcept;

// The table, or null before the first ResetCheckItemTable of the process.
CheckItem *CheckItemTable() noexcept;

// 1 when the table exists and the entry at position (0..99) has EndsInvoice set, else 0. Takes
// the table's lock, so it waits for a check in progress and reads what that check marked.
int CheckItemEndsInvoice(int position) noexcept;

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DATA_CHECKITEMTABLE_H
