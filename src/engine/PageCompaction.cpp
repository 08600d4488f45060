// Page compaction: composed rows become printer lines without their trailing blanks, so the
// printer receives only what it prints.
#include "engine/PageCompaction.h"

#include <cstring>

namespace invoiceprint {

namespace {
constexpr uint8_t kSpace = 0x20;

// The printer reads a command row's bytes up to CR; an LF after it would feed a blank line.
bool StartsWithCommand(uint8_t b) { return b == 0x1B || b == 0x10 || b == 0x1D || b == 0x1C; }
}  // namespace

int CompactPageLines(uint8_t *buffer, int length, int lineWidth) {
    if (length < 1 || lineWidth < 1) return 0;
    const unsigned stride = static_cast<unsigned>(lineWidth) + 2;
    const unsigned rows = static_cast<unsigned>(length - 1) / stride;
    unsigned out = 0;
    for (unsigned r = 0; r < rows; ++r) {
        uint8_t *p = buffer + r * stride;
        int j = lineWidth - 1;
        while (j >= 0 && p[j] == kSpace) --j;
        if (j >= 0) {
            // p[j + 1] is at most the row's first terminator byte, still inside the row.
            p[j + 1] = StartsWithCommand(p[0]) ? 0x0D : 0x0A;
            std::memmove(buffer + out, p, static_cast<size_t>(j) + 2);
            out += static_cast<unsigned>(j) + 2;
        } else {
            buffer[out] = kSpace;
            buffer[out + 1] = 0x0A;
            out += 2;
        }
    }
    std::memset(buffer + out, 0, static_cast<size_t>(length) - out);
    return static_cast<int>(out);
}

}  // namespace invoiceprint
