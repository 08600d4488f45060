// The elements of an invoice page: title and copy title, invoice and machine numbers, payee and
// payer, tax number, issue date, cashier, totals in figures and in words, fiscal code (kinds 1 to
// 11) and, through ItemDetails.h, the item details (kind 12).
#ifndef INVOICEPRINT_LAYOUT_INVOICEELEMENTS_H
#define INVOICEPRINT_LAYOUT_INVOICEELEMENTS_H

#include "data/Records.h"
#include "layout/PageModel.h"

namespace invoiceprint {

// Captions are printed when the template asks for them, and always on an electronic stub.
bool CaptionsOn(const PrintTemplate &config, const InvoiceRecord &record);

// Lays out element kind of config's invoice template for record into rows (rowCount rows),
// keeping the page's bookkeeping in state. Returns the rows this element added to linesUsed, or
// -1 (kind outside 1..12, or a start column beyond the line end), -2 (detail rows exhausted), -3
// (the element's width leaves no room on the line, its start row is 0, or a unit-fitted piece
// cannot take one character), -4 (a row beyond the page is needed). Writes only inside rows.
int LayoutInvoiceElement(const PrintTemplate &config, const PageRows &rows, int rowCount, LayoutState &state, int kind,
                         const InvoiceRecord &record);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_LAYOUT_INVOICEELEMENTS_H
