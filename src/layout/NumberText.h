// The number formats of the invoice: invoice number, machine number, fiscal code, amounts in
// figures and the issue date.
#ifndef INVOICEPRINT_LAYOUT_NUMBERTEXT_H
#define INVOICEPRINT_LAYOUT_NUMBERTEXT_H

#include <array>
#include <cstdint>

#include "data/IssueDate.h"
#include "layout/TextBuffer.h"

namespace invoiceprint {

// Room for any one formatted number or date.
using NumberText = CTextBuffer<40>;

// dst[i] = src[n - 1 - i] for i < n; n is at most 12 (larger n reverses nothing). dst and src
// must not overlap.
void ReverseBytes(uint8_t *dst, const uint8_t *src, int n);

// "%08lu" of the number taken as unsigned: 123 gives 00000123.
void FormatInvoiceNo(int32_t invoiceNo, NumberText &out);

// Bytes 2 to 7 of the BCD machine number, two hex digits each: the 12 last digits.
void FormatMachineNo(const uint8_t (&machineNo)[8], NumberText &out);

// The two big-endian halves as "%010lu" each, in five groups of four digits separated by one
// space: 24 characters.
void FormatFiscalCode(const uint8_t (&fiscalCode)[8], NumberText &out);

// "%d.%02d" of fen / 100 and fen mod 100, taken as unsigned: 5 gives 0.05.
void FormatItemAmount(int32_t fen, NumberText &out);

// "￥%s%d.%02d" with "-" for a refund: ￥-123.45.
void FormatTotalFigures(int32_t fen, bool refund, NumberText &out);

// 20YY/MM/DD, or 20YY/MM/DD hh:mm when withTime, from the printed digits of the date.
void FormatIssueDate(const IssueDateDigits &digits, bool withTime, NumberText &out);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_LAYOUT_NUMBERTEXT_H
