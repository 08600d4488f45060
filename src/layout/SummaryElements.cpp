#include "layout/SummaryElements.h"

#include <cstdio>
#include <cstring>

#include "layout/ElementCursor.h"
#include "layout/TextBuffer.h"
#include "layout/TextOps.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {

namespace {

constexpr int kMaxElementRows = 10;

// A caption and a value of up to 200 bytes each (the taxpayer name) are cut to what one element
// may hold.
using ValueText = CTextBuffer<256>;
using CombinedText = CTextBuffer<256>;

int ClampRows(int32_t lines) { return lines < 0 || lines > kMaxElementRows ? kMaxElementRows : lines; }

template <size_t N>
void AppendText(CTextBuffer<N> &out, const char *field, size_t size) {
    out.Append(field, strnlen(field, size));
}

// BCD bytes as their hexadecimal digits, which for valid BCD are the decimal digits.
void AppendBcd(ValueText &out, const uint8_t *bytes, size_t count) {
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        out.Append(digits);
    }
}

void AppendFormatted(ValueText &out, const char *format, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    out.Append(text);
}

void AppendAmount(ValueText &out, int32_t fen) {
    const uint32_t amount = static_cast<uint32_t>(fen);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02u", amount / 100, amount % 100);
    out.Append(text);
}

// The value of element 2..15 as printed.
void FormatValue(int element, const SummaryRecord &record, ValueText &out) {
    switch (element) {
        case SummaryTaxpayerName: AppendText(out, record.TaxpayerName, sizeof record.TaxpayerName); break;
        case SummaryTaxNo: AppendText(out, record.TaxNo, sizeof record.TaxNo); break;
        // The first two bytes of the 16-digit field are the padding of a 12-digit number.
        case SummaryMachineNo: AppendBcd(out, record.MachineNo + 2, sizeof record.MachineNo - 2); break;
        case SummaryPeriodStart: AppendBcd(out, record.PeriodStart, sizeof record.PeriodStart); break;
        case SummaryPeriodEnd: AppendBcd(out, record.PeriodEnd, sizeof record.PeriodEnd); break;
        case SummaryInvoiceCode: AppendBcd(out, record.InvoiceCode, sizeof record.InvoiceCode); break;
        case SummaryFirstInvoiceNo: AppendFormatted(out, "%08u", static_cast<uint32_t>(record.FirstInvoiceNo)); break;
        case SummaryLastInvoiceNo: AppendFormatted(out, "%08u", static_cast<uint32_t>(record.LastInvoiceNo)); break;
        case SummaryNormalCount: AppendFormatted(out, "%u", static_cast<uint32_t>(record.NormalCount)); break;
        case SummaryNormalAmount: AppendAmount(out, record.NormalAmountFen); break;
        case SummaryVoidCount: AppendFormatted(out, "%u", static_cast<uint32_t>(record.VoidCount)); break;
        case SummaryRefundCount: AppendFormatted(out, "%u", static_cast<uint32_t>(record.RefundCount)); break;
        case SummaryRefundAmount: AppendAmount(out, record.RefundAmountFen); break;
        case SummaryStatTime: AppendText(out, record.StatTime, sizeof record.StatTime); break;
        default: break;
    }
}

int LayoutTitle(CElementCursor &cursor, int32_t &row, const SummaryTemplate &layout, const TemplateElement &element) {
    // Without captions the title is not printed and reserves no row.
    if (layout.printCaptions == 0) return 0;
    const int lineWidth = cursor.config().invoice.lineWidth;
    const int width = element.width > lineWidth ? lineWidth : element.width;
    if (width <= 0) return kResultTemplateError;
    if (int r = cursor.Advance(row, 0); r < 0) return r;
    WrappedLines lines;
    const int n = WrapText(element.caption, lines, width, ClampRows(element.lines), true);
    for (int k = 0; k < n; ++k) {
        if (int r = cursor.Advance(row, k == 0 ? 0 : 1); r < 0) return r;
        const char *line = lines[static_cast<size_t>(k)].data();
        if (int r = cursor.Place(row, lineWidth, 0, line, static_cast<int>(std::strlen(line)), AlignCentre); r < 0)
            return r;
    }
    return cursor.Added();
}

// The taxpayer name is fitted by print units, so a line of Chinese characters fills the paper
// as far as a line of digits would; continuation rows start at the left edge.
int LayoutTaxpayerName(CElementCursor &cursor, int32_t &row, const char *text, int col, int capLen, bool captioned, int maxRows) {
    const int length = static_cast<int>(std::strlen(text));
    int pos = 0;
    for (int k = 0; pos < length; ++k) {
        int32_t delta = 0;
        if (k == 0) {
            if (!captioned) col += capLen;
        } else {
            col = 0;
            delta = 1;
        }
        const int m = FitByUnits(text + pos, col);
        if (int r = cursor.Advance(row, delta); r < 0) return r;
        if (int r = cursor.Place(row, kUnitLineEnd, col, text + pos, m, AlignLeft); r < 0) return r;
        pos += m;
        // A row limit of 0 counts down past 0 and never stops the name.
        if (--maxRows == 0) break;
    }
    return cursor.Added();
}

}  // namespace

const SummaryTemplate &SummaryLayoutFor(const PrintTemplate &config, const SummaryRecord &record) {
    return record.SummaryKind == 0 ? config.summaryLayout1 : config.summaryLayout2;
}

int LayoutSummaryElement(const PrintTemplate &config, const PageRows &rows, int rowCount, LayoutState &state, int element,
                         const SummaryRecord &record) {
    if (element < SummaryTitle || element > SummaryStatTime) return kResultNoMessage;
    const SummaryTemplate &layout = SummaryLayoutFor(config, record);
    const TemplateElement &e = layout.elements[element - 1];
    CElementCursor cursor(config, rows, rowCount, state);
    int32_t row = ElementStartRow(config, state, e.row);
    if (element == SummaryTitle) return LayoutTitle(cursor, row, layout, e);

    const int lineWidth = config.invoice.lineWidth;
    const int capLen = static_cast<int>(strnlen(e.caption, sizeof e.caption));
    const bool captioned = layout.printCaptions != 0;
    ValueText value;
    FormatValue(element, record, value);
    CombinedText text;
    if (captioned) text.Append(e.caption);
    text.Append(value.Text());

    int col = e.col - capLen;
    if (col < 0) col = 0;
    int width = e.width;
    if (width + capLen + col > lineWidth) width = lineWidth - capLen - col;
    if (width <= 0) return kResultTemplateError;
    const int maxRows = ClampRows(e.lines);

    if (int r = cursor.Advance(row, 0); r < 0) return r;
    if (element == SummaryTaxpayerName) return LayoutTaxpayerName(cursor, row, text.Text(), col, capLen, captioned, maxRows);

    WrappedLines lines;
    const int n = WrapText(text.Text(), lines, width, maxRows, true);
    for (int k = 0; k < n; ++k) {
        // On every row the value starts at max(col, caption length); a printed caption stands
        // in front of it on the first row only.
        int32_t delta = 0;
        if (k == 0) {
            if (!captioned) col += capLen;
        } else {
            delta = 1;
            if (captioned && k == 1) col += capLen;
        }
        if (int r = cursor.Advance(row, delta); r < 0) return r;
        const char *line = lines[static_cast<size_t>(k)].data();
        if (int r = cursor.Place(row, lineWidth, col, line, static_cast<int>(std::strlen(line)), AlignLeft); r < 0)
            return r;
    }
    return cursor.Added();
}

}  // namespace invoiceprint
