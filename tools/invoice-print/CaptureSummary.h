// A one-line account of a capture, as the virtual printer sees it: its size, the forms it prints,
// the cuts and the bytes no command explains.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_CAPTURESUMMARY_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_CAPTURESUMMARY_H

#include <cstddef>
#include <string>

namespace invoiceprint {

struct CaptureSummary {
    size_t bytes = 0;
    size_t forms = 0;    // forms the paper model prints (a trimmed empty first form not counted)
    size_t cuts = 0;     // GS V commands
    size_t unknown = 0;  // runs of bytes the decoder does not understand
};

CaptureSummary SummarizeCapture(const std::string &bytes);

// "1796 bytes, 3 forms, 1 cut, 0 unknown commands".
std::string DescribeCaptureSummary(const CaptureSummary &summary);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_CAPTURESUMMARY_H
