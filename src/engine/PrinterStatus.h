// What a bill printer answers on a two-way line (serial, TCP, a USB printer-class port), and how
// the engine reads it. Pure functions over bytes: the engine sends the requests and waits for the
// answers (JobConfirmation.cpp).
//
// The two kinds of question, as ESC/POS printers take them:
//
//   DLE EOT n   10 04 n   real-time status. Answered at once with one byte, ahead of whatever
//                         waits in the printer's input, even while it is offline. Every answer
//                         has bit 1 and bit 4 set and bits 0 and 7 clear (mask 0x93 == 0x12).
//       n = 1  printer:        bit 3 (0x08) offline
//       n = 2  offline cause:  bit 2 (0x04) cover open, bit 3 (0x08) paper fed by the feed
//                              button, bit 5 (0x20) printing stopped at the paper end,
//                              bit 6 (0x40) an error occurred
//       n = 3  error cause:    bit 3 (0x08) cutter error, bit 5 (0x20) unrecoverable error,
//                              bit 6 (0x40) automatically recoverable error
//       n = 4  paper sensor:   bits 2-3 (0x0C) paper near its end, bits 5-6 (0x60) paper out
//
//   GS r n      1D 72 01  paper-sensor status, answered only when the printer reaches it in its
//                         input: its answer says that everything sent before it was taken. One
//                         byte with bits 4 and 7 clear (mask 0x90 == 0x00):
//                         bits 0-1 (0x03) paper near its end, bits 2-3 (0x0C) paper out.
//
// Bit 4 tells the two kinds of answer apart, and both apart from the flow-control bytes XON 0x11
// and XOFF 0x13 that a serial printer may send (bit 0 set), so a byte of another kind that
// arrives while one is awaited is skipped, never taken for the answer.
#ifndef INVOICEPRINT_ENGINE_PRINTERSTATUS_H
#define INVOICEPRINT_ENGINE_PRINTERSTATUS_H

#include <array>
#include <cstdint>

#include "engine/JobPacing.h"

namespace invoiceprint {

// How a printer's jobs are confirmed, as the host chose for it.
enum class ConfirmMode : int32_t {
    Off = 0,   // nothing is asked; the bytes are the same as without this choice
    On = 1,    // the state before the job and the printer's answer after every page are required
    Auto = 2,  // as On for a printer that answers; one that does not gets the job unconfirmed
};

// The byte n of DLE EOT n for each question, in the order they are asked.
constexpr std::array<uint8_t, 4> kRealTimeQuestions = {1, 2, 3, 4};
constexpr uint8_t kDle = 0x10;
constexpr uint8_t kEot = 0x04;
constexpr std::array<uint8_t, 3> kPaperSensorRequest = {0x1D, 0x72, 0x01};

// The printer's state from the answers to DLE EOT 1, 2, 3 and 4 (raw, in that order).
struct PrinterState {
    std::array<uint8_t, 4> raw{};
    bool offline = false;
    bool coverOpen = false;
    bool paperOut = false;
    bool paperNearEnd = false;
    bool error = false;
    // Nothing stops a job: online, cover closed, paper there, no error.
    bool Ready() const { return !offline && !coverOpen && !paperOut && !error; }
};

bool IsRealTimeStatusAnswer(uint8_t byte);
bool IsPaperSensorAnswer(uint8_t byte);
// The answer to GS r 1 says the paper is out.
bool PaperSensorSaysOut(uint8_t byte);
PrinterState DecodePrinterState(const std::array<uint8_t, 4> &raw);

// How long the printer gets to answer a real-time question: it answers at once, so this is the
// line's round trip with a wide margin, and what a printer that never answers costs a job in Auto.
constexpr uint32_t kStatusAnswerMs = 1000;

// How long the printer gets to answer the in-sequence question after a page. It may still hold
// every byte sent since its last answer; the page went out at the pace the printer is expected to
// print (11 bytes every 50 ms), so it gets that long again for those bytes, and 2 s for the cut
// and the feed. Rounded up; never more than a day.
constexpr uint32_t kConfirmBaseMs = 2000;
constexpr uint32_t kConfirmPaceBytes = static_cast<uint32_t>(kChunkSize);
constexpr uint32_t kConfirmPaceMs = kChunkPauseMs;
uint32_t ConfirmationBoundMs(uint64_t bytesUnconfirmed);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_ENGINE_PRINTERSTATUS_H
