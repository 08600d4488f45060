// CBillPrinter's template loading: the file read through the seam, the text given to the
// template loader, and the loaded flag.
#include <array>
#include <cstring>

#include "engine/BillPrinter.h"
#include "platform/Env.h"
#include "template/TemplateLoader.h"

namespace invoiceprint {
namespace {

// A template file holds at most this many bytes less one: the last byte of the buffer stays the
// terminating zero.
constexpr size_t kTemplateFileLimit = 10240;

}  // namespace

int CBillPrinter::LoadTemplate(const char *path) {
    if (path == nullptr) return 0;
    std::array<char, kTemplateFileLimit + 1> buffer{};
    // An unreadable or oversized file changes nothing: the template in force stays in force and
    // so does the flag.
    if (env->ReadWholeFile(path, buffer.data(), kTemplateFileLimit) == 0) return 0;

    // A NUL in the file ends the text there.
    int length = static_cast<int>(strnlen(buffer.data(), kTemplateFileLimit));
    if (LoadTemplateText(buffer.data(), length) < 0) {
        templateLoaded = 0;
        return 0;
    }
    templateLoaded = 1;
    return 1;
}

}  // namespace invoiceprint
