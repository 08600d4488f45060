// A captured byte stream through the virtual printer: decoded into events, run over the paper
// and rendered as text. The decoder must account for every byte exactly once, in order.
#include <cstdlib>
#include <string>

#include "EscPosDecoder.h"
#include "PaperModel.h"
#include "TextRenderer.h"

namespace {

// A capture of three invoice copies is a few kilobytes.
constexpr size_t kMaxInput = 65536;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kMaxInput) return 0;
    const std::string capture(reinterpret_cast<const char *>(data), size);
    const std::vector<invoiceprint::EscPosEvent> events = invoiceprint::DecodeEscPos(capture);

    std::string rejoined;
    for (const auto &event : events) {
        if (event.offset != rejoined.size() || event.bytes.empty()) std::abort();
        rejoined += event.bytes;
        if (event.kind == invoiceprint::EscPosKind::Unknown && invoiceprint::DescribeUnknown(event).empty()) {
            std::abort();
        }
    }
    if (rejoined != capture) std::abort();

    const invoiceprint::Paper paper = invoiceprint::SimulatePaper(events);
    const std::string text = invoiceprint::RenderPaperText(paper);
    (void)text;
    return 0;
}
