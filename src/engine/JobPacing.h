// How a print job meets the printer: the chunk a page is trickled in, the pause after each chunk,
// the copy kinds of an invoice and how many copies one job prints. The engine sends by these;
// a host that shows a job's progress or its time reads them here instead of restating them.
#ifndef INVOICEPRINT_ENGINE_JOBPACING_H
#define INVOICEPRINT_ENGINE_JOBPACING_H

#include <algorithm>
#include <cstdint>

#include "template/PrintTemplate.h"

namespace invoiceprint {

// The printer's input buffer is small and it reports nothing back, so a page is trickled: a few
// bytes, then a pause long enough for the printer to take them. The pause is slept only on a device
// that can overflow (ByteStream::NeedsPacing; a serial port always); a regular file gets the same
// chunks at once.
constexpr int kChunkSize = 11;
constexpr uint32_t kChunkPauseMs = 50;

// The copy kinds of an invoice record and the copy modes of a print.
constexpr uint8_t kCopyFirst = 1;
constexpr uint8_t kCopySingle = 2;
constexpr uint8_t kCopyLater = 3;
// The copies one invoice job prints at the most, whatever the template asks for.
constexpr int kMaxCopies = 3;

// The pages an invoice job with copyMode prints with invoice: one for a single copy, else the
// template's copy count within 0..kMaxCopies (0: the job is refused before it sends a byte).
inline int InvoiceCopiesPrinted(const InvoiceTemplate &invoice, int copyMode) {
    if (copyMode == kCopySingle) return 1;
    return std::clamp(static_cast<int>(invoice.copyCount), 0, kMaxCopies);
}

}  // namespace invoiceprint

#endif  // INVOICEPRINT_ENGINE_JOBPACING_H
