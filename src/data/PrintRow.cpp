#include "data/PrintRow.h"

#include "data/DocumentRegistry.h"

namespace invoiceprint {

void CPrintRow::SetValue(const char *key, const char *value) {
    if (key == nullptr || value == nullptr) return;
    try {
        const auto hold = LockDocuments();
        values_[key] = value;
    } catch (...) {
        // Out of memory: the row keeps what it had; nothing may escape to the host.
    }
}

}  // namespace invoiceprint
