// A template text through loading: the three blocks cut, each prepared and read. Besides the
// sanitizers, it holds the loader to its contract: a failed load leaves the target exactly as it
// was, and a load that succeeds has a detail area of 1..250 lines.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "template/TemplateLoader.h"

namespace {

// The engine refuses a template file of 10240 bytes or more before parsing anything.
constexpr size_t kMaxInput = 10239;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kMaxInput) return 0;
    fuzzsupport::ResetProcessState();
    using invoiceprint::PrintTemplate;

    // A target that already holds a template, so "left as it was" means something.
    PrintTemplate target{};
    std::memset(&target, 0x5A, sizeof target);
    PrintTemplate before;
    std::memcpy(&before, &target, sizeof target);

    const int result = invoiceprint::LoadTemplateText(reinterpret_cast<const char *>(data),
                                                      static_cast<int>(size), &target);
    if (result != 0) {
        if (result != -1 || std::memcmp(&before, &target, sizeof target) != 0) std::abort();
        return 0;
    }
    const int maxLines = target.invoice.details.maxLines;
    if (maxLines < invoiceprint::kMinDetailLines || maxLines > invoiceprint::kMaxDetailLines) std::abort();
    if (target.detailStartRow != target.invoice.details.row) std::abort();

    return 0;
}
