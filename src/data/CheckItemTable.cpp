#include "data/CheckItemTable.h"

#include <array>

namespace invoiceprint {
namespace {

// Static storage: it lives until the process ends, which is what "never freed" asks, and needs
// no allocation that could fail. `created` keeps the "no table before the first check" answer.
std::array<CheckItem, kMaxItems> table{};
bool created = false;

}  // namespace

std::mutex &CheckItemTableLock() noexcept {
    // Constant-initialised, so it exists before any thread asks, and its destructor does nothing,
    // so a check from an atexit handler still finds it.
    static std::mutex lock;
    return lock;
}

CheckItem *ResetCheckItemTable() noexcept {
    table.fill(CheckItem{});
    created = true;
    return table.data();
}

CheckItem *CheckItemTable() noexcept { return created ? table.data() : nullptr; }

int CheckItemEndsInvoice(int position) noexcept {
    if (position < 0 || position >= kMaxItems) return 0;
    const std::lock_guard<std::mutex> hold(CheckItemTableLock());
    if (!created) return 0;
    return table[static_cast<size_t>(position)].EndsInvoice != 0 ? 1 : 0;
}

}  // namespace invoiceprint
