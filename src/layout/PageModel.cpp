/*
 * Cuts a caller's buffer into fixed-width rows, finds the template element that comes next in
 * reading order and keeps the row counts of a page. InitPageBuffer must run first, since PageRows
 * points into the buffer it prepares. AdvanceRow raises the counters in LayoutState, and
 * ElementStartRow reads them to push later elements down. InsertLineBreaks comes last, because it
 * recognises row ends by the NUL pairs InitPageBuffer wrote.
 */
#include "layout/PageModel.h"

#include <algorithm>
#include <cstring>

#include "template/PrintTemplate.h"

namespace invoiceprint {

TextRow PageRows::Row(int rowNumber) const {
    if (rowNumber < 1 || rowNumber > count_) return TextRow{};
    // At width 30 rows lie 32 bytes apart, so row 3 starts at byte 64. The size excludes the
    // terminator pair, so text clipped to it leaves the row end intact.
    return TextRow{base_ + static_cast<size_t>(rowNumber - 1) * (static_cast<size_t>(width_) + 2), width_};
}

LayoutFailure LayoutFailureOf(int code) {
    switch (code) {
    case kResultDetailSpace: return LayoutFailure::DetailSpace;
    case kResultTemplateError: return LayoutFailure::TemplateError;
    case kResultBufferTooSmall: return LayoutFailure::BufferTooSmall;
    // Success codes would land here too, so pass only a failed operation's code.
    default: return LayoutFailure::NoMessage;
    }
}

int RowStride(const PrintTemplate &config) { return std::max(config.invoice.lineWidth, 0) + 2; }

int InitPageBuffer(const PrintTemplate &config, uint8_t *buffer, int length, PageRows &rows, int &rowCount, int &usedLength) {
    rows = PageRows{};
    rowCount = 0;
    usedLength = 0;
    const InvoiceTemplate &invoice = config.invoice;
    if (buffer == nullptr || length < 1 || invoice.lineWidth < 0) return kResultBufferTooSmall;
    const int64_t width = invoice.lineWidth;
    const int64_t stride = width + 2;
    // This runs before the row count is checked, so a buffer refused below has already been
    // overwritten.
    std::memset(buffer, ' ', static_cast<size_t>(length));
    // One byte is held back from the rows: length 100 at width 30 gives 99 / 32 = 3 rows and a
    // usedLength of 97.
    const int64_t count = (static_cast<int64_t>(length) - 1) / stride;
    if (count < 1) return kResultBufferTooSmall;
    // The extra row is for the caption above the item rows.
    if (invoice.invoiceType == 0 && count < static_cast<int64_t>(invoice.details.maxLines) + 1) {
        return kResultBufferTooSmall;
    }
    for (int64_t r = 0; r < count; ++r) {
        buffer[r * stride + width] = '\0';
        buffer[r * stride + width + 1] = '\0';
    }
    const int64_t rowBytes = count * stride;
    if (rowBytes < length) std::memset(buffer + rowBytes, '\0', static_cast<size_t>(length - 1 - rowBytes));
    rows.base_ = buffer;
    rows.count_ = static_cast<int>(count);
    rows.width_ = static_cast<int>(width);
    rowCount = static_cast<int>(count);
    usedLength = static_cast<int>(rowBytes + 1);
    return usedLength;
}

int TakeIfNearer(const PrintTemplate &config, ElementPosition current, ElementPosition &best, ElementPosition candidate) {
    const uint32_t width = static_cast<uint32_t>(config.invoice.lineWidth);
    const uint32_t c = current.row * width + current.col;
    const uint32_t b = best.row * width + best.col;
    const uint32_t d = candidate.row * width + candidate.col;
    if (b < c) return -1;
    if (d == b) return 0;
    if (d > b) {
        // While best equals current nothing has been found, so the first later candidate is taken
        // at any distance. From 80, a candidate at 125 is taken here, and one at 90 then replaces
        // it below.
        if (b != c) return -1;
        best = candidate;
        return 0;
    }
    if (c < b && c < d) {
        best = candidate;
        return 0;
    }
    return -1;
}

namespace {

ElementPosition PositionOf(const TemplateElement &element) { return ElementPosition{element.col, element.row}; }

}  // namespace

int FindNextElement(const PrintTemplate &config, ElementPosition position, int templateKind) {
    ElementPosition best = position;
    int found = 0;
    auto consider = [&](int kind, ElementPosition candidate) {
        if (TakeIfNearer(config, position, best, candidate) == 0) found = kind;
    };
    if (templateKind == TemplateInvoice) {
        // elements[8] is stored by the loader but is no element of the invoice.
        for (int kind = ElementTitle; kind <= ElementFiscalCode; ++kind) {
            consider(kind, PositionOf(config.invoice.elements[InvoiceElementIndex(kind)]));
        }
        consider(ElementDetails, ElementPosition{config.invoice.details.col, config.invoice.details.row});
    } else if (templateKind == TemplateSummary1 || templateKind == TemplateSummary2) {
        const SummaryTemplate &layout = templateKind == TemplateSummary1 ? config.summaryLayout1 : config.summaryLayout2;
        for (int number = 1; number <= kSummaryElementCount; ++number) {
            // The second layout has no invoice code and no invoice number range.
            if (templateKind == TemplateSummary2 && number >= 7 && number <= 9) continue;
            consider(number, PositionOf(layout.elements[number - 1]));
        }
    } else {
        return 0;
    }
    const uint32_t width = static_cast<uint32_t>(config.invoice.lineWidth);
    // A candidate at position itself ties with the initial best and sets found, so without this
    // test an element already laid out could be returned again.
    if (best.row * width + best.col == position.row * width + position.col) return 0;
    return found;
}

int AdvanceRow(const PrintTemplate &config, LayoutState &state, int32_t &rowCursor, int32_t delta, int rowCount, bool countAsDetail) {
    rowCursor += delta;
    // Raised before the checks, so a failing call still leaves rowCursor and linesUsed changed.
    state.linesUsed = std::max(state.linesUsed, rowCursor);
    if (rowCursor < 1) return kResultTemplateError;
    if (state.linesUsed > rowCount) return kResultBufferTooSmall;
    if (countAsDetail) state.detailLines += delta == 0 ? 1 : delta;
    return state.detailLines > config.invoice.details.maxLines ? kResultDetailSpace : 0;
}

uint16_t ElementStartRow(const PrintTemplate &config, const LayoutState &state, uint32_t configuredRow) {
    auto low = [](int64_t v) { return static_cast<uint16_t>(v & 0xFFFF); };
    uint32_t row;
    if (config.invoice.invoiceType != 0 && state.detailLines > 0) {
        // With detailStartRow 10, 3 detail lines, 1 blank line and 2 lines after the details, the
        // next element starts on row 10 + 1 + 3 + 1 + 2 = 17.
        row = low(config.detailStartRow) + 1u + low(state.detailLines) + low(config.invoice.blankLinesAfterDetails) +
              low(state.linesAfterDetails) + low(state.extraLines);
    } else {
        row = low(configuredRow) + low(state.extraLines);
    }
    // Negative terms work through the wrap: -1 becomes 65535, and 65535 + 3 comes back as 2.
    return static_cast<uint16_t>(row & 0xFFFF);
}

void InsertLineBreaks(const PrintTemplate &config, uint8_t *buffer, int length) {
    const int64_t width = std::max(config.invoice.lineWidth, 0);
    const int64_t stride = width + 2;
    // Stopping before length - 1 keeps buffer[j + 1] inside the given length.
    for (int64_t j = width; j < static_cast<int64_t>(length) - 1; j += stride) {
        if (buffer[j] == '\0' && buffer[j + 1] == '\0') {
            buffer[j] = '\r';
            buffer[j + 1] = '\n';
        }
    }
}

}  // namespace invoiceprint
