/*
 * Prints the item table of an invoice: a caption row, then either the void mark or, for each item,
 * its name with quantity, unit price and amount. The template's column order is first turned into
 * start columns, then one cursor moves down the page item by item. An item's numbers are set into
 * a separate row image first, because only the laid-out name decides whether they share its last
 * row or take the next one. The result is the growth of state.linesUsed since entry.
 */
#include "layout/ItemDetails.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "common/GbkLiterals.h"
#include "layout/NumberText.h"
#include "layout/InvoiceElements.h"
#include "layout/TextOps.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {

namespace {

constexpr int kFallbackNameWidth = 6;
constexpr int kFallbackNumberWidth = 11;
constexpr int kItemTableSize = 100;

enum DetailColumn : int { ColumnName = 0, ColumnQuantity = 1, ColumnUnitPrice = 2, ColumnAmount = 3 };

struct ColumnPlace {
    int start = 0;
    int fallbackStart = 0;
};

// Start columns of the four columns in the template's order, configured and fallback; false
// unless the order names each of the four columns exactly once.
bool BuildColumnTable(const DetailArea &details, ColumnPlace (&places)[4]) {
    const int widths[4] = {details.nameWidth, details.quantityWidth, details.unitPriceWidth, details.amountWidth};
    const int fallbackWidths[4] = {kFallbackNameWidth, kFallbackNumberWidth, kFallbackNumberWidth,
                                   kFallbackNumberWidth};
    // The order may fill its field without a terminator, hence the bounded length.
    if (strnlen(details.columnOrder, sizeof details.columnOrder) != 4) return false;
    bool seen[4] = {};
    int start = details.col, fallbackStart = details.col;
    for (int j = 0; j < 4; ++j) {
        int column = details.columnOrder[j] - '1';
        if (column < 0 || column > 3 || seen[column]) return false;
        seen[column] = true;
        places[column].start = start;
        places[column].fallbackStart = fallbackStart;
        // The 1 is the gap between columns. Order "1234" at column 0 with widths 20, 8, 10 and 12
        // gives starts 0, 21, 30 and 41, and fallback starts 0, 7, 19 and 31.
        start += widths[column] + 1;
        fallbackStart += fallbackWidths[column] + 1;
    }
    return true;
}

template <size_t N>
struct ItemText {
    // A field that uses all N bytes has no terminator, so the copy has room for one more byte.
    explicit ItemText(const char *field) {
        length = static_cast<int>(strnlen(field, N));
        std::memcpy(bytes, field, static_cast<size_t>(length));
        bytes[length] = '\0';
    }
    char bytes[N + 1];
    int length;
};

// Copies columns [from, to) of image onto the same columns of row.
void CopyColumns(TextRow row, const std::vector<uint8_t> &image, int from, int to) {
    to = std::min(to, static_cast<int>(image.size()));
    // An empty range is normal: when the name is the first column, nothing lies to its left.
    if (from < 0 || from >= to) return;
    PlaceText(row, to, from, reinterpret_cast<const char *>(image.data()) + from, to - from, AlignLeft);
}

}  // namespace

int LayoutItemDetails(const PrintTemplate &config, const PageRows &rows, int rowCount, LayoutState &state,
                      const InvoiceRecord &record) {
    const InvoiceTemplate &invoice = config.invoice;
    const DetailArea &details = invoice.details;
    const int lineWidth = invoice.lineWidth;
    const int entryLines = state.linesUsed;

    int32_t cursor = ElementStartRow(config, state, config.detailStartRow);
    int r = AdvanceRow(config, state, cursor, 0, rowCount, false);
    if (r < 0) return r;
    if (CaptionsOn(config, record)) {
        // Headings keep their byte columns: English words become blanks, Chinese stays. The first
        // byte stays whatever it is.
        char caption[kTemplateTextSize + 1] = {};
        std::memcpy(caption, details.caption, sizeof details.caption);
        const int length = static_cast<int>(std::strlen(caption));
        for (int i = 0; i < length;) {
            uint8_t b = static_cast<uint8_t>(caption[i]);
            if (IsLeadByte(b)) {
                // The second byte of a GBK character can have the value of an ASCII letter, so the
                // pair is skipped whole; otherwise half a character could be blanked.
                i += 2;
                continue;
            }
            if (i > 0 && ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))) caption[i] = ' ';
            ++i;
        }
        PlaceText(rows.Row(cursor), lineWidth, 0, caption, length, AlignLeft);
    }
    // The caption row is passed even when no captions are printed, so the items start on the same
    // row either way.
    if ((r = AdvanceRow(config, state, cursor, 1, rowCount, false)) < 0) return r;

    // The void mark stands in place of the items. This returns before the column checks, so a bad
    // column order does not stop it, and state.detailLines is left as it was.
    if (record.InvoiceKind == 3) {
        if ((r = AdvanceRow(config, state, cursor, 0, rowCount, false)) < 0) return r;
        const char *mark = gbk::kTxtVoid;
        PlaceText(rows.Row(cursor), lineWidth, 0, mark, static_cast<int>(std::strlen(mark)), AlignCentre);
        return state.linesUsed - entryLines;
    }

    ColumnPlace places[4];
    if (!BuildColumnTable(details, places)) return kResultTemplateError;
    // The 3 counts the gaps between four columns: widths 20, 8, 10 and 12 at column 0 need 53,
    // which is where the last column ends.
    const int64_t needed = int64_t{details.col} + 3 + details.nameWidth + details.quantityWidth +
                           details.unitPriceWidth + details.amountWidth;
    if (needed > lineWidth) return kResultTemplateError;

    // Elements laid out later test this count to decide whether to reserve their row budget.
    state.detailLines = 0;
    // The first item row is computed afresh from the loaded start row: start row 8 with one extra
    // row, such as the electronic stub's banner, gives 10.
    cursor = static_cast<int32_t>(config.detailStartRow + 1 + static_cast<uint32_t>(state.extraLines));
    if ((r = AdvanceRow(config, state, cursor, 0, rowCount, false)) < 0) return r;

    std::vector<uint8_t> numberRow;
    try {
        numberRow.resize(static_cast<size_t>(lineWidth));
    } catch (const std::bad_alloc &) {
        return kResultNoMessage;
    }
    const TextRow numberImage{numberRow.data(), lineWidth};
    const int widths[4] = {details.nameWidth, details.quantityWidth, details.unitPriceWidth, details.amountWidth};
    const int aligns[4] = {AlignLeft, details.quantityAlign, details.unitPriceAlign, details.amountAlign};
    const int nameStart = places[ColumnName].start;

    const InvoiceItem *items = record.Items;
    const int32_t declaredCount = record.ItemCount;
    // A missing table counts as no items, a negative count as 0, and a count above 100 is cut to
    // 100.
    const int itemCount = items == nullptr ? 0 : std::clamp<int32_t>(declaredCount, 0, kItemTableSize);
    for (int k = 0; k < itemCount; ++k) {
        if (k > 0 && (r = AdvanceRow(config, state, cursor, 1, rowCount, false)) < 0) return r;
        InvoiceItem item;
        // Working on a local copy keeps the field reads independent of how the table is aligned.
        std::memcpy(&item, items + k, sizeof item);
        int nameLimit = details.nameWidth;
        ItemText<20> name(item.Name), quantity(item.Quantity), unitPrice(item.UnitPrice);
        NumberText amount;
        FormatItemAmount(item.AmountFen, amount);
        const char *texts[4] = {name.bytes, quantity.bytes, unitPrice.bytes, amount.Text()};
        const int lengths[4] = {name.length, quantity.length, unitPrice.length, amount.Length()};

        // Numbers too wide for their configured columns all move to the compact fallback columns.
        bool overflow = false;
        // A number exactly as wide as its column still fits. One that is too long moves all three,
        // so they cannot overlap each other in a mix of both layouts.
        for (int c = ColumnQuantity; c <= ColumnAmount; ++c) overflow = overflow || lengths[c] > widths[c];
        // The image is reused for every item; without this, digits of the item before would show
        // through.
        std::fill(numberRow.begin(), numberRow.end(), ' ');
        for (int c = ColumnQuantity; c <= ColumnAmount; ++c) {
            const int start = overflow ? places[c].fallbackStart : places[c].start;
            const int width = overflow ? kFallbackNumberWidth : widths[c];
            PlaceText(numberImage, start + width, start, texts[c], lengths[c], aligns[c]);
        }
        // From here nameLimit is the longest last name line that leaves room for numbers beside
        // it. With nameWidth 16, an 18-byte name lowers it to 6, so the numbers share a row only
        // with a last line of at most 6 bytes.
        if (name.length > nameLimit || overflow) nameLimit = kFallbackNameWidth;

        // The name wraps within the row from its own column. One that fits is its own only line,
        // as the wrap would make it, without the wrap's search for a label.
        const int nameRoom = std::max(lineWidth - nameStart, 0);
        // An empty name also counts as one line, so its item still takes a row.
        const bool oneLine = name.length <= nameRoom;
        WrappedLines lines;
        const int n = oneLine ? 1 : WrapText(name.bytes, lines, nameRoom, kWrappedLineCount, true);
        int lastLength = 0;
        for (int i = 0; i < n; ++i) {
            // The first line takes the row the cursor already stands on; only later lines move
            // down.
            if ((r = AdvanceRow(config, state, cursor, i == 0 ? 0 : 1, rowCount, true)) < 0) return r;
            const char *line = oneLine ? name.bytes : lines[static_cast<size_t>(i)].data();
            lastLength = oneLine ? name.length : static_cast<int>(std::strlen(line));
            PlaceText(rows.Row(cursor), lineWidth, nameStart, line, lastLength, AlignLeft);
        }
        const TextRow row = rows.Row(cursor);
        // Fallback columns always get a row of their own, however short the name is.
        if (lastLength > nameLimit || overflow) {
            if ((r = AdvanceRow(config, state, cursor, 1, rowCount, true)) < 0) return r;
            // The numbers have a row of their own: every column of the detail area.
            CopyColumns(rows.Row(cursor), numberRow, details.col, lineWidth);
        } else {
            // Beside the name: every column of the detail area but the name's.
            CopyColumns(row, numberRow, details.col, nameStart);
            // The copy starts after the name's columns because the image is blank there and would
            // overwrite the name.
            CopyColumns(row, numberRow, nameStart + nameLimit, lineWidth);
        }
    }
    return state.linesUsed - entryLines;
}

}  // namespace invoiceprint
