// Byte builders of the ESC/POS commands the engine sends besides the page text.
//
// Each builder writes its bytes at the start of out (capacity bytes) and returns the number of
// bytes written, or -1 without writing anything when they do not fit or an argument is refused.
// Integer arguments are sent as their low-order byte. ESC is 0x1B, GS 0x1D, FS 0x1C, LF 0x0A.
#ifndef INVOICEPRINT_ENGINE_PRINTERCOMMANDBUILDERS_H
#define INVOICEPRINT_ENGINE_PRINTERCOMMANDBUILDERS_H

#include <cstddef>
#include <cstdint>

#include "template/PrintTemplate.h"

namespace invoiceprint {

// A variable-length form feeds endFeedLines line feeds in place of each tear-line command. The
// run is sent whole up to this many; a larger setting is limited to it (the other feed amounts
// are one byte too, and a run this long already clears any tear bar).
constexpr int kMaxFeedRun = 255;
// Room for the longest output of BuildFeedAndCut / BuildFeedBeforeTear.
constexpr size_t kFeedCommandCapacity = kMaxFeedRun;

int BuildInitialize(uint8_t *out, size_t capacity);                 // ESC @
int BuildSelectPrintMode(uint8_t *out, size_t capacity, int n);     // ESC ! n
int BuildSetLineSpacing(uint8_t *out, size_t capacity, int n);      // ESC 3 n
int BuildFeedDots(uint8_t *out, size_t capacity, int n);            // ESC J n
int BuildReverseFeedDots(uint8_t *out, size_t capacity, int n);     // ESC K n
int BuildFeedLines(uint8_t *out, size_t capacity, int n);           // ESC d n
int BuildReverseFeedLines(uint8_t *out, size_t capacity, int n);    // ESC e n
int BuildHanziSpacing(uint8_t *out, size_t capacity, int left, int right);  // FS S left right
// GS ( F 4 0 a m nL nH: black-mark adjustment, a = 1 print start, a = 2 cut position; m is the
// direction. a must be 1 or 2 and m 0, 1, 48 or 49, else -1.
int BuildMarkPosition(uint8_t *out, size_t capacity, int a, int m, int nL, int nH);
// Printer-specific settings ESC N m n.
int BuildExtendedSetting8(uint8_t *out, size_t capacity);           // ESC N 8 1
int BuildExtendedSetting4(uint8_t *out, size_t capacity, int n);    // ESC N 4 n
int BuildBlackMarkMode(uint8_t *out, size_t capacity, int n);       // ESC N 7 n
int BuildPrintDirection(uint8_t *out, size_t capacity, int n);      // ESC N 6 n

// Fixed-length form (invoiceType 0): GS V 66 n, n = feedToTearOffset (feed to the cutting
// position plus n, then a partial cut). Variable-length form: min(endFeedLines, kMaxFeedRun) LF
// bytes, none when endFeedLines is 0 or less.
int BuildFeedAndCut(uint8_t *out, size_t capacity, const InvoiceTemplate &invoice);
// Fixed-length form: ESC J n, n = feedBeforeTear. Variable-length form: as BuildFeedAndCut.
int BuildFeedBeforeTear(uint8_t *out, size_t capacity, const InvoiceTemplate &invoice);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_ENGINE_PRINTERCOMMANDBUILDERS_H
