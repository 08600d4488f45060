// What a print-data document holds besides its properties: simple values by key, and rows of
// key/value texts in the order they were added. Keys and values are byte strings (GBK text as the
// host gave it); keys compare byte-wise.
//
// The rules every reader relies on:
// - A simple value set twice under one key reads as the value set first; later ones are not kept.
// - Rows keep the order in which they were added and are reached by position in constant time.
//   Each row holds its keys in ascending byte order, one value per key.
// - A row never holds a value under the empty key (it is dropped when the row is added, and the
//   row's other keys are kept); a simple value may have the empty key.
//
// Not guarded itself: CPrintData holds the document lock (DocumentRegistry.h) around every use.
#ifndef INVOICEPRINT_DATA_DOCUMENTSTORE_H
#define INVOICEPRINT_DATA_DOCUMENTSTORE_H

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace invoiceprint {

// Texts by key in ascending byte order, looked up without copying the key.
using TextMap = std::map<std::string, std::string, std::less<>>;

class CDocumentStore {
public:
    CDocumentStore() = default;
    CDocumentStore(const CDocumentStore &) = delete;
    CDocumentStore &operator=(const CDocumentStore &) = delete;

    // Keeps value under key unless the key has a value already. Throws std::bad_alloc when the
    // copies cannot be made; the store is then as it was.
    void SetValue(std::string_view key, std::string_view value);

    // The value kept under key, or null when none is. Valid until the store is cleared.
    const char *FindValue(std::string_view key) const;

    // Appends row as the last row. Throws std::bad_alloc when there is no room for it; the rows
    // are then as they were.
    void AddRow(TextMap row);

    int RowCount() const { return static_cast<int>(rows_.size()); }

    // The value of key in the row at position (0 = first added): "" when there is no such row or
    // the row has no such key. Valid until the store is cleared.
    const char *FindRowValue(int position, std::string_view key) const;
    // The same, but null when there is no such row or the row has no such key.
    const char *FindRowValueOrNull(int position, std::string_view key) const;

    // Drops every simple value and every row, and the memory they held.
    void Clear() noexcept;

private:
    TextMap values_;
    std::vector<TextMap> rows_;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DATA_DOCUMENTSTORE_H
