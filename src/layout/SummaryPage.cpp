/*
 * Composes a summary report by laying out its elements in reading order until none is left or one
 * fails, then trims the buffer to the rows reached.
 */
#include "layout/SummaryPage.h"

#include <cstring>

#include "layout/PageModel.h"
#include "layout/SummaryElements.h"

namespace invoiceprint {

PageLayout ComposeSummaryPage(const PrintTemplate &config, const SummaryRecord &record, uint8_t *buffer, int length) {
    const int templateKind = record.SummaryKind == 0 ? TemplateSummary1 : TemplateSummary2;
    // Selected by the same SummaryKind test as templateKind, so the element numbers found index
    // this layout.
    const SummaryTemplate &layout = SummaryLayoutFor(config, record);

    PageRows rows;
    int rowCount = 0;
    int usedLength = 0;
    const int prepared = InitPageBuffer(config, buffer, length, rows, rowCount, usedLength);
    if (prepared < 0 || rowCount == 0 || prepared != usedLength) return PageLayout::Failed(LayoutFailure::BufferTooSmall);

    LayoutState state;
    ElementPosition position;
    int result = 0;
    for (int element = FindNextElement(config, position, templateKind); element != 0;
         element = FindNextElement(config, position, templateKind)) {
        result = LayoutSummaryElement(config, rows, rowCount, state, element, record);
        if (result < 0) break;
        const TemplateElement &e = layout.elements[element - 1];
        // Moving position to the element just laid out makes the search strictly advance, which
        // ends the loop; of elements sharing a position only one is printed.
        position.col = e.col;
        position.row = e.row;
    }
    if (result < 0) return PageLayout::Failed(LayoutFailureOf(result));

    // Three rows at width 30 give 96 bytes and a page length of 97.
    const int used = RowStride(config) * state.linesUsed;
    InsertLineBreaks(config, buffer, used + 1);
    std::memset(buffer + used, 0, static_cast<size_t>(usedLength - 1 - used));
    return PageLayout::Laid(used + 1);
}

}  // namespace invoiceprint
