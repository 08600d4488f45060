/*
 * Reduces a simulated paper to four counts and words them as one line; a capture held in memory is
 * first run through the simulator under limits that keep little but those counts.
 */
#include "serve/CaptureSummary.h"

namespace invoiceprint {
namespace {

std::string Counted(uint64_t n, const char *one, const char *many) {
    // Only 1 takes the singular, so 0 reads "0 cuts".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

PaperLimits SummaryLimits() {
    PaperLimits limits;
    // No form is kept (their number starts past any count), and no run of unknown bytes.
    limits.firstForm = limits.lastForm = 1 << 30;
    limits.maxGlyphs = 0;
    limits.maxUnknown = 0;
    return limits;
}

CaptureSummary SummarizePaper(const Paper &paper, uint64_t bytes) {
    CaptureSummary summary;
    summary.bytes = bytes;
    summary.forms = static_cast<size_t>(paper.formCount);
    summary.cuts = static_cast<size_t>(paper.cutCount);
    // Kept and unkept runs are added, so the total is the same whether the paper kept its unknown
    // runs or, as under SummaryLimits, none.
    summary.unknown = paper.unknown.size() + paper.unknownNotKept;
    return summary;
}

CaptureSummary SummarizeCapture(const std::string &bytes) {
    return SummarizePaper(SimulateCapture(bytes, SummaryLimits()), bytes.size());
}

std::string DescribeCaptureSummary(const CaptureSummary &summary) {
    return Counted(summary.bytes, "byte", "bytes") + ", " + Counted(summary.forms, "form", "forms") + ", " +
           Counted(summary.cuts, "cut", "cuts") + ", " +
           Counted(summary.unknown, "unknown command", "unknown commands");
}

}  // namespace invoiceprint
