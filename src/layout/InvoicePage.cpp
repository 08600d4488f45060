#include "layout/InvoicePage.h"

#include <algorithm>
#include <cstring>

#include "layout/CommandRows.h"
#include "layout/InvoiceElements.h"
#include "layout/PageModel.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {

namespace {

uint32_t Linear(ElementPosition p) { return p.row * static_cast<uint32_t>(TheTemplate().invoice.lineWidth) + p.col; }

// Where the search for the next element goes on after kind.
ElementPosition PositionAfter(int kind) {
    const PrintTemplate &config = TheTemplate();
    const InvoiceTemplate &invoice = config.invoice;
    if (kind == ElementDetails) {
        // Below the details' caption row; never before the details themselves, so the reading
        // order moves on even when the loaded row and the template disagree.
        ElementPosition own{invoice.details.col, invoice.details.row};
        ElementPosition below{invoice.details.col, config.detailStartRow + 1};
        return Linear(below) > Linear(own) ? below : own;
    }
    const TemplateElement &element = invoice.elements[kind <= ElementPayer ? kind - 1 : kind];
    return ElementPosition{element.col, element.row};
}

}  // namespace

int ComposeInvoicePage(const InvoiceRecord &record, uint8_t *buffer, int length, uint8_t insertCommands) {
    PageRows rows;
    int rowCount = 0, usedLength = 0;
    int prepared = InitPageBuffer(buffer, length, rows, rowCount, usedLength);
    if (prepared < 0 || rowCount == 0 || prepared != usedLength) return kResultBufferTooSmall;

    LayoutState state;
    ElementPosition position{0, 0};
    for (int kind; (kind = FindNextElement(position, TemplateInvoice)) != 0;) {
        int r = LayoutInvoiceElement(rows, rowCount, state, kind, record);
        if (r < 0) return r;
        position = PositionAfter(kind);
    }
    const InvoiceTemplate &invoice = TheTemplate().invoice;
    if (insertCommands == 1 && invoice.invoiceType == 0) {
        int r = InsertCommandLines(rows, rowCount, state);
        if (r != 0) return r;
    }
    const int stride = RowStride();
    const int used = stride * state.linesUsed;
    InsertLineBreaks(buffer, used + 1);
    std::memset(buffer + used, '\0', static_cast<size_t>(rowCount * stride - used));
    return used + 1;
}

}  // namespace invoiceprint
