#include "template/PrintTemplate.h"

namespace invoiceprint {

PrintTemplate &TheTemplate() {
    // Zero until the first successful load: every element at column 0, row 0, so nothing prints.
    static PrintTemplate configuration{};
    return configuration;
}

}  // namespace invoiceprint
