/*
 * Measures a capture by decoding its bytes once and using the same events twice: cuts are counted
 * straight from them, while forms and unknown runs come from the paper simulated from them.
 * Describing the summary only formats these numbers.
 */
#include "CaptureSummary.h"

#include "EscPosDecoder.h"
#include "PaperModel.h"

namespace invoiceprint {
namespace {

// Only 1 takes the singular, so zero reads "0 cuts".
std::string Counted(size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

CaptureSummary SummarizeCapture(const std::string &bytes) {
    CaptureSummary summary;
    summary.bytes = bytes.size();
    const std::vector<EscPosEvent> events = DecodeEscPos(bytes);
    for (const EscPosEvent &event : events) {
        if (event.kind == EscPosKind::Cut) ++summary.cuts;
    }
    const Paper paper = SimulatePaper(events);
    summary.forms = paper.forms.size();
    summary.unknown = paper.unknown.size();
    return summary;
}

std::string DescribeCaptureSummary(const CaptureSummary &summary) {
    return Counted(summary.bytes, "byte", "bytes") + ", " + Counted(summary.forms, "form", "forms") + ", " +
           Counted(summary.cuts, "cut", "cuts") + ", " +
           Counted(summary.unknown, "unknown command", "unknown commands");
}

}  // namespace invoiceprint
