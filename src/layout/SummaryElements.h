// The printed items of an invoice summary report, one element at a time.
#ifndef INVOICEPRINT_LAYOUT_SUMMARYELEMENTS_H
#define INVOICEPRINT_LAYOUT_SUMMARYELEMENTS_H

#include "data/Records.h"
#include "layout/PageModel.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {

// The summary report's elements, numbered as the sections of a summary block.
enum SummaryElement : int {
    SummaryTitle = 1,
    SummaryTaxpayerName = 2,
    SummaryTaxNo = 3,
    SummaryMachineNo = 4,
    SummaryPeriodStart = 5,
    SummaryPeriodEnd = 6,
    SummaryInvoiceCode = 7,
    SummaryFirstInvoiceNo = 8,
    SummaryLastInvoiceNo = 9,
    SummaryNormalCount = 10,
    SummaryNormalAmount = 11,
    SummaryVoidCount = 12,
    SummaryRefundCount = 13,
    SummaryRefundAmount = 14,
    SummaryStatTime = 15,
};

// The layout record's kind selects: summaryLayout1 for SummaryKind 0, else summaryLayout2.
const SummaryTemplate &SummaryLayoutFor(const PrintTemplate &config, const SummaryRecord &record);

// Lays out element (1..15) of the record's layout in config on rows: the caption (when the layout prints
// captions) and the record's value, wrapped over the element's rows. Every piece is clipped at
// the row's lineWidth bytes, never splitting a character.
// Returns the rows by which state.linesUsed grew (0 or more); -1 for an element number outside
// 1..15 or a piece that cannot be placed; -3 when the element's width leaves no room on the row
// or it starts on no row (row 0); -4 when its rows run past the page; -2 when the detail-row limit
// is exceeded (only after a failed template load).
int LayoutSummaryElement(const PrintTemplate &config, const PageRows &rows, int rowCount, LayoutState &state, int element,
                         const SummaryRecord &record);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_LAYOUT_SUMMARYELEMENTS_H
