// The invoice's number formats, written into bounded text buffers.
#include "layout/NumberText.h"

#include <cstdio>
#include <cstring>

#include "common/GbkLiterals.h"

namespace invoiceprint {

void ReverseBytes(uint8_t *dst, const uint8_t *src, int n) {
    if (n < 0 || n > 12) return;
    for (int i = 0; i < n; ++i) dst[i] = src[n - 1 - i];
}

namespace {

void Set(NumberText &out, const char *text) {
    out.Clear();
    out.Append(text);
}

uint32_t BigEndian32(const uint8_t *bytes) {
    uint8_t host[4];
    ReverseBytes(host, bytes, 4);
    uint32_t value;
    std::memcpy(&value, host, 4);
    return value;
}

// Appends fen as yuan with two decimals ("%u.%02u" of fen / 100 and fen % 100). Written out by
// hand because it runs for every item of every trial layout of the invoice check, where the
// formatted-output machinery costs more than the rest of the item's layout.
void AppendYuan(uint32_t fen, NumberText &out) {
    char text[16];
    char *end = text + sizeof text;
    char *p = end;
    const uint32_t cents = fen % 100;
    *--p = static_cast<char>('0' + cents % 10);
    *--p = static_cast<char>('0' + cents / 10);
    *--p = '.';
    uint32_t yuan = fen / 100;
    do {
        *--p = static_cast<char>('0' + yuan % 10);
        yuan /= 10;
    } while (yuan != 0);
    out.Append(p, static_cast<size_t>(end - p));
}

}  // namespace

void FormatInvoiceNo(int32_t invoiceNo, NumberText &out) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lu", static_cast<unsigned long>(static_cast<uint32_t>(invoiceNo)));
    Set(out, text);
}

void FormatMachineNo(const uint8_t (&machineNo)[8], NumberText &out) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", machineNo[2], machineNo[3], machineNo[4],
                  machineNo[5], machineNo[6], machineNo[7]);
    Set(out, text);
}

void FormatFiscalCode(const uint8_t (&fiscalCode)[8], NumberText &out) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%010lu%010lu", static_cast<unsigned long>(BigEndian32(fiscalCode)),
                  static_cast<unsigned long>(BigEndian32(fiscalCode + 4)));
    out.Clear();
    for (int group = 0; group < 5; ++group) {
        if (group > 0) out.Append(" ");
        out.Append(digits + group * 4, 4);
    }
}

void FormatItemAmount(int32_t fen, NumberText &out) {
    out.Clear();
    AppendYuan(static_cast<uint32_t>(fen), out);
}

void FormatTotalFigures(int32_t fen, bool refund, NumberText &out) {
    Set(out, gbk::kTxtYuanSign);
    if (refund) out.Append("-");
    AppendYuan(static_cast<uint32_t>(fen), out);
}

void FormatIssueDate(const IssueDateDigits &b, bool withTime, NumberText &out) {
    char text[24];
    if (withTime) {
        std::snprintf(text, sizeof text, "%02X%02X/%02X/%02X %02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
    } else {
        std::snprintf(text, sizeof text, "%02X%02X/%02X/%02X", b[0], b[1], b[2], b[3]);
    }
    Set(out, text);
}

}  // namespace invoiceprint
