// The item details of an invoice page (element kind 12): a caption row, then one or two rows per
// item with the name and, in the template's column order and widths, quantity, unit price and
// amount; numbers too wide for their columns go on a row of their own in fixed 11-byte fields.
#ifndef INVOICEPRINT_LAYOUT_ITEMDETAILS_H
#define INVOICEPRINT_LAYOUT_ITEMDETAILS_H

#include "data/Records.h"
#include "layout/PageModel.h"

namespace invoiceprint {

// Lays out record's items below the details' caption row; detailLines counts the item rows from
// 0. Returns the rows added to linesUsed, or -2 (more item rows than details.maxLines), -3
// (columnOrder not a permutation of "1234", the columns and separators wider than lineWidth, or
// a start row of 0), -4 (a row beyond the page).
int LayoutItemDetails(const PrintTemplate &config, const PageRows &rows, int rowCount, LayoutState &state, const InvoiceRecord &record);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_LAYOUT_ITEMDETAILS_H
