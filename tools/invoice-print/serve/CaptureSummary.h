// A one-line account of a capture, as the virtual printer sees it: its size, the forms it prints,
// the cuts and the bytes no command explains. It is read off the paper the viewer simulates, so
// serve's line and view's page of the same capture always agree.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_CAPTURESUMMARY_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_CAPTURESUMMARY_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "PaperModel.h"

namespace invoiceprint {

struct CaptureSummary {
    uint64_t bytes = 0;
    size_t forms = 0;    // forms the paper model prints (a trimmed empty first form not counted)
    size_t cuts = 0;     // of those, the forms a cut ends (view's "then cut")
    size_t unknown = 0;  // runs of bytes the decoder does not understand
};

// Limits under which a simulation keeps nothing but its counts: a summary of a stream of any
// size takes bounded memory.
PaperLimits SummaryLimits();

// The summary of a simulated paper that was fed bytes bytes.
CaptureSummary SummarizePaper(const Paper &paper, uint64_t bytes);

// The summary of a whole capture in memory.
CaptureSummary SummarizeCapture(const std::string &bytes);

// "1796 bytes, 3 forms, 1 cut, 0 unknown commands".
std::string DescribeCaptureSummary(const CaptureSummary &summary);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_CAPTURESUMMARY_H
