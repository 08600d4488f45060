/*
 * Turns the template's command texts into bytes and gives each command a row of its own in a page
 * already laid out. InsertCommandLines takes the entries from last to first, has ParseHexBytes
 * decode each one, moves the rows from the target on down by one and counts the new row in
 * state.linesUsed. That count is both the last row in use and the limit for the next target.
 */
#include "layout/CommandRows.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "template/PrintTemplate.h"

namespace invoiceprint {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// capacity is the room in out on entry and the number of bytes written on return, also when the
// result is -1.
int ParseHexBytes(const char *text, int textLength, uint8_t *out, int &capacity) {
    const int room = capacity;
    int written = 0;
    int digits = 0;
    uint8_t accumulator = 0;
    for (int i = 0; i < textLength; ++i) {
        if (text[i] == '0' && i + 1 < textLength && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            ++i;
            continue;
        }
        int digit = HexDigit(text[i]);
        // Other characters are passed over, so "0x1B,0x40" and "1B 40" both give 1B 40. A digit
        // left without a partner at the end is dropped: "1B4" gives only 1B.
        if (digit < 0) continue;
        accumulator = static_cast<uint8_t>(accumulator * 16 + digit);
        if (++digits % 2 == 0) {
            if (written >= room) {
                capacity = written;
                return -1;
            }
            out[written++] = accumulator;
            accumulator = 0;
        }
    }
    capacity = written;
    return 0;
}

int InsertCommandLines(const PrintTemplate &config, const PageRows &rows, int rowCount, LayoutState &state) {
    const InvoiceTemplate &invoice = config.invoice;
    const int lineWidth = std::max(invoice.lineWidth, 0);
    // Going backwards keeps entries for the same row in their template order, since the earlier
    // one goes in later and pushes the other down.
    for (int entry = kTemplateCommandCount - 1; entry >= 0; --entry) {
        const TemplateCommand &command = invoice.commands[entry];
        const int textLength = static_cast<int>(strnlen(command.bytesText, sizeof command.bytesText));
        if (command.row == 0 || textLength == 0) continue;
        std::array<uint8_t, kCommandBytesCapacity> bytes{};
        int count = kCommandBytesCapacity;
        if (ParseHexBytes(command.bytesText, textLength, bytes.data(), count) != 0) continue;
        count = std::min(count, lineWidth);
        const int target = command.row;
        // Rows inserted for entries already handled stay in place when this returns.
        if (target < 0 || state.linesUsed < target || state.linesUsed + 1 > rowCount) return kResultDetailSpace;
        // Copies from the bottom up so that no row is overwritten before it has moved: with 5 rows
        // used and target 3, 5 goes to 6, 4 to 5 and 3 to 4.
        for (int r = state.linesUsed; r >= target; --r) {
            TextRow from = rows.Row(r), to = rows.Row(r + 1);
            if (from.bytes != nullptr && to.bytes != nullptr) std::memcpy(to.bytes, from.bytes, static_cast<size_t>(lineWidth));
        }
        TextRow row = rows.Row(target);
        if (row.bytes != nullptr) {
            std::memset(row.bytes, ' ', static_cast<size_t>(lineWidth));
            std::memcpy(row.bytes, bytes.data(), static_cast<size_t>(count));
        }
        state.linesUsed += 1;
    }
    return 0;
}

}  // namespace invoiceprint
