#include "layout/TextOps.h"

#include <algorithm>
#include <cstring>

#include "common/GbkLiterals.h"

namespace invoiceprint {

int CharBoundaryCut(const char *text, int length, int n) {
    if (n >= length) return std::max(length, 0);
    if (n <= 0) return 0;
    int i = 0;
    while (i < n) {
        // A lead byte at the very end of the text is a broken character of one byte.
        int step = (IsLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < length) ? 2 : 1;
        if (i + step > n) break;
        i += step;
    }
    return i;
}

int EndsInsideDoubleByte(const char *text, int n) {
    if (n <= 0) return 0;
    int length = static_cast<int>(strnlen(text, static_cast<size_t>(n) + 1));
    if (length < n) return 0;
    return CharBoundaryCut(text, length, n) < n ? 1 : 0;
}

int PlaceText(TextRow row, int end, int start, const char *text, int length, int align) {
    if (static_cast<int64_t>(end) - start < 0) return -1;
    if (start == end || length <= 0 || end == 0) return end;
    if (length > end) length = CharBoundaryCut(text, length, end);
    int64_t position;
    switch (align) {
        case AlignLeft: position = start; break;
        case AlignCentre: position = start + (static_cast<int64_t>(end) - start - length) / 2; break;
        default: position = static_cast<int64_t>(end) - length; break;
    }
    if (position < 0 || position >= end) return end;
    // The line end a caller names may lie past the row (a unit-fitted piece on a narrow form):
    // the row itself is the hard limit.
    if (row.bytes == nullptr || position >= row.size) return end;
    int room = row.size - static_cast<int>(position);
    if (length > room) length = CharBoundaryCut(text, length, room);
    if (length > 0) std::memcpy(row.bytes + position, text, static_cast<size_t>(length));
    return end;
}

int WrapText(const char *text, WrappedLines &lines, int width, int maxLines, bool allowTruncate) {
    // Only the terminators are written, not the whole 2.5 KB work area: every item of every
    // trial layout wraps its name here.
    for (auto &line : lines) line[0] = '\0';
    const int64_t textLength = static_cast<int64_t>(std::strlen(text));
    int64_t labelRoom = 0;
    const char *colon = std::strchr(text, ':');
    if (colon != nullptr && std::strstr(text, gbk::kTxtDate) == nullptr) {
        labelRoom = (colon - text) + 1;
    } else if (const char *wide = std::strstr(text, gbk::kTxtFullWidthColon)) {
        labelRoom = (wide - text) + 2;
    }
    maxLines = std::min(maxLines, kWrappedLineCount);
    const int64_t lineWidth = std::max(width, 0);
    int64_t pos = 0;
    int count = 0;
    for (int i = 0; i < maxLines; ++i) {
        const char *rest = text + pos;
        const int restLength = static_cast<int>(textLength - pos);
        int64_t want = lineWidth + (i == 0 ? labelRoom : 0);
        bool last = want >= restLength;
        int take = last ? restLength : CharBoundaryCut(rest, restLength, static_cast<int>(want));
        // A line holds at most 255 bytes; what does not fit goes on the next line.
        if (take > kWrappedLineSize - 1) {
            take = CharBoundaryCut(rest, restLength, kWrappedLineSize - 1);
            last = false;
        }
        std::memcpy(lines[static_cast<size_t>(count)].data(), rest, static_cast<size_t>(take));
        lines[static_cast<size_t>(count)][static_cast<size_t>(take)] = '\0';
        ++count;
        pos += take;
        if (last) break;
    }
    if (!allowTruncate && pos < textLength) return -1;
    return count;
}

int FitByUnits(const char *text, int startColumn) {
    const int64_t budget = (static_cast<int64_t>(kUnitColumns) - startColumn) * kUnitsPerColumn;
    const int length = static_cast<int>(std::strlen(text));
    int64_t used = 0;
    int i = 0;
    while (i < length) {
        // The same lead-byte rule as every cut, so a fitted piece never ends inside a character:
        // a lone 0x80 is one single-byte column, not the start of a pair.
        bool hanzi = IsLeadByte(static_cast<uint8_t>(text[i]));
        int cost = hanzi ? kUnitsPerHanzi : kUnitsPerColumn;
        if (used + cost > budget) break;
        used += cost;
        i += hanzi ? 2 : 1;
    }
    return std::min(i, length);
}

}  // namespace invoiceprint
