// The printer's status bytes read as the header's table gives them.
#include "engine/PrinterStatus.h"

namespace invoiceprint {

bool IsRealTimeStatusAnswer(uint8_t byte) { return (byte & 0x93) == 0x12; }

bool IsPaperSensorAnswer(uint8_t byte) { return (byte & 0x90) == 0x00; }

bool PaperSensorSaysOut(uint8_t byte) { return (byte & 0x0C) == 0x0C; }

PrinterState DecodePrinterState(const std::array<uint8_t, 4> &raw) {
    PrinterState state;
    state.raw = raw;
    const uint8_t printer = raw[0], offlineCause = raw[1], errorCause = raw[2], paper = raw[3];
    state.offline = (printer & 0x08) != 0;
    state.coverOpen = (offlineCause & 0x04) != 0;
    // Either answer is enough: the offline cause says printing stopped at the paper end, the
    // sensor says there is none.
    state.paperOut = (offlineCause & 0x20) != 0 || (paper & 0x60) == 0x60;
    state.paperNearEnd = (paper & 0x0C) == 0x0C;
    state.error = (offlineCause & 0x40) != 0 || (errorCause & 0x68) != 0;
    return state;
}

uint32_t ConfirmationBoundMs(uint64_t bytesUnconfirmed) {
    constexpr uint64_t kDayMs = 24ull * 60 * 60 * 1000;
    const uint64_t bytes = bytesUnconfirmed > kDayMs ? kDayMs : bytesUnconfirmed;
    const uint64_t pace = (bytes * kConfirmPaceMs + kConfirmPaceBytes - 1) / kConfirmPaceBytes;
    const uint64_t bound = kConfirmBaseMs + pace;
    return static_cast<uint32_t>(bound > kDayMs ? kDayMs : bound);
}

}  // namespace invoiceprint
