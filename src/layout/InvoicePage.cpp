/*
 * Turns one invoice record into a page of text in the caller's buffer. Once the buffer is
 * prepared, the loop asks for the next element after the current position, lays it out and moves
 * the position past it, while one LayoutState carries the row count from element to element.
 * Command rows come after that, because they raise the count from which the line breaks and the
 * page length are worked out.
 */
#include "layout/InvoicePage.h"

#include <algorithm>
#include <cstring>

#include "layout/CommandRows.h"
#include "layout/InvoiceElements.h"
#include "layout/PageModel.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {

namespace {

// Flattens a position into reading order so two can be compared: at lineWidth 76, row 2 column 5
// gives 157.
uint32_t Linear(const PrintTemplate &config, ElementPosition p) {
    return p.row * static_cast<uint32_t>(config.invoice.lineWidth) + p.col;
}

// Where the search for the next element goes on after kind.
ElementPosition PositionAfter(const PrintTemplate &config, int kind) {
    const InvoiceTemplate &invoice = config.invoice;
    if (kind == ElementDetails) {
        // Below the details' caption row; never before the details themselves, so the reading
        // order moves on even when the loaded row and the template disagree.
        ElementPosition own{invoice.details.col, invoice.details.row};
        ElementPosition below{invoice.details.col, config.detailStartRow + 1};
        // With the template's row 8 and a loaded start row of 5, below is row 6 and own wins; with
        // both at 8, below is row 9 and wins.
        return Linear(config, below) > Linear(config, own) ? below : own;
    }
    const TemplateElement &element = invoice.elements[InvoiceElementIndex(kind)];
    return ElementPosition{element.col, element.row};
}

}  // namespace

PageLayout ComposeInvoicePage(const PrintTemplate &config, const InvoiceRecord &record, uint8_t *buffer, int length,
                              uint8_t insertCommands) {
    PageRows rows;
    int rowCount = 0, usedLength = 0;
    int prepared = InitPageBuffer(config, buffer, length, rows, rowCount, usedLength);
    if (prepared < 0 || rowCount == 0 || prepared != usedLength) return PageLayout::Failed(LayoutFailure::BufferTooSmall);

    LayoutState state;
    ElementPosition position{0, 0};
    for (int kind; (kind = FindNextElement(config, position, TemplateInvoice)) != 0;) {
        int r = LayoutInvoiceElement(config, rows, rowCount, state, kind, record);
        if (r < 0) return PageLayout::Failed(LayoutFailureOf(r));
        position = PositionAfter(config, kind);
    }
    const InvoiceTemplate &invoice = config.invoice;
    if (insertCommands == 1 && invoice.invoiceType == 0) {
        int r = InsertCommandLines(config, rows, rowCount, state);
        if (r != 0) return PageLayout::Failed(LayoutFailureOf(r));
    }
    const int stride = RowStride(config);
    // Ten rows at lineWidth 76 make 10 x 78 = 780 bytes, so 781 is returned.
    const int used = stride * state.linesUsed;
    InsertLineBreaks(config, buffer, used + 1);
    std::memset(buffer + used, '\0', static_cast<size_t>(rowCount * stride - used));
    return PageLayout::Laid(used + 1);
}

}  // namespace invoiceprint
