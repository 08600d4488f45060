// STUB: replaced by the template configuration work.
#include "template/PrintTemplate.h"

namespace invoiceprint {
PrintTemplate &TheTemplate() {
    static PrintTemplate configuration{};
    return configuration;
}
}  // namespace invoiceprint
