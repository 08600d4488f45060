#include "data/DocumentStore.h"

#include <cstddef>
#include <utility>

namespace invoiceprint {

void CDocumentStore::SetValue(std::string_view key, std::string_view value) {
    // Every reader takes the first value a host set for a key, so a later one would never be read:
    // it is not kept, and a host that sets a key in a loop does not make the document grow.
    const auto at = values_.lower_bound(key);
    if (at != values_.end() && at->first == key) return;
    values_.emplace_hint(at, std::string(key), std::string(value));
}

const char *CDocumentStore::FindValue(std::string_view key) const {
    const auto at = values_.find(key);
    return at != values_.end() ? at->second.c_str() : nullptr;
}

void CDocumentStore::AddRow(TextMap row) {
    // Documents have never kept a row value under the empty key, and no reader asks for one; the
    // rule stays so that a document reads as it always did.
    const auto empty = row.find(std::string_view());
    if (empty != row.end()) row.erase(empty);
    rows_.push_back(std::move(row));
}

const char *CDocumentStore::FindRowValue(int position, std::string_view key) const {
    const char *value = FindRowValueOrNull(position, key);
    return value != nullptr ? value : "";
}

const char *CDocumentStore::FindRowValueOrNull(int position, std::string_view key) const {
    if (position < 0 || static_cast<size_t>(position) >= rows_.size()) return nullptr;
    const TextMap &row = rows_[static_cast<size_t>(position)];
    const auto at = row.find(key);
    return at != row.end() ? at->second.c_str() : nullptr;
}

void CDocumentStore::Clear() noexcept {
    values_.clear();
    // Assigning an empty vector gives its memory back; clear() would keep the capacity of the
    // largest document ever filled.
    rows_ = std::vector<TextMap>();
}

}  // namespace invoiceprint
