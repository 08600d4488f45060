// What the virtual printer answers to the status requests of ESC/POS, by its condition.
//
// Real-time requests, DLE EOT n (bytes 10 04 n): answered at once, whatever the printer is doing
// and also while it is offline, with one byte whose fixed bits are bit 1 and bit 4 set, bit 0 and
// bit 7 clear (0x12 when there is nothing to report):
//   n = 1, printer status:  bit 3 offline (the cover is open, the paper is out, or offline)
//   n = 2, offline cause:   bit 2 cover open, bit 3 paper being fed by the button (never here),
//                           bit 5 printing stopped by paper end, bit 6 an error (never here)
//   n = 3, error cause:     bit 2 mechanical, bit 3 auto-cutter, bit 5 unrecoverable, bit 6
//                           auto-recoverable error (none happens here: always 0x12)
//   n = 4, paper sensor:    bits 2 and 3 paper near its end, bits 5 and 6 paper end; a roll that
//                           ran out is also past its near end, so paper out answers 0x7E
//   any other n:            no answer.
// In-sequence requests, GS r n (bytes 1D 72 n): answered only when the printer reaches the
// request in its input, so the answer says that everything sent before it was taken; never while
// the printer is offline (its input waits for it, as a real printer's does):
//   n = 1 or 49, paper sensor:  bits 0 and 1 paper near its end, bits 2 and 3 paper end, bits 4
//                               and 7 clear (0x00 here: a printer that answers has paper)
//   n = 2 or 50, drawer:        bit 0 the drawer connector's pin 3 (0x00: no drawer)
//   any other n:                no answer.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_SERVESTATUS_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_SERVESTATUS_H

namespace invoiceprint {

struct PrinterCondition {
    bool paperOut = false;
    bool coverOpen = false;
    bool offline = false;  // taken offline (the other two take it offline as well)
};

constexpr int kNoAnswer = -1;

// The answer byte to DLE EOT n, or kNoAnswer.
int RealTimeStatus(const PrinterCondition &condition, int n);

// The answer byte to GS r n when the printer reaches it, or kNoAnswer.
int InSequenceStatus(const PrinterCondition &condition, int n);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_SERVESTATUS_H
