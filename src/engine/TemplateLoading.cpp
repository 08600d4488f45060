// CBillPrinter's template loading: the file read through the seam, the text given to the
// template loader, and the loaded flag.
#include <array>
#include <cstring>

#include "engine/BillPrinter.h"
#include "platform/Env.h"
#include "template/TemplateLoader.h"
#include "template/TemplateSchema.h"

namespace invoiceprint {
int CBillPrinter::LoadTemplate(const char *path) {
    if (path == nullptr) return 0;
    std::array<char, kTemplateFileLimit + 1> buffer{};
    // An unreadable or oversized file changes nothing: the template in force stays in force and
    // so does the flag.
    // A file of kTemplateFileLimit bytes or more is refused: the last byte of the buffer stays
    // the terminating zero.
    if (!env->ReadWholeFile(path, buffer.data(), kTemplateFileLimit).ok()) return 0;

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
