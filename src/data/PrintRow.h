// One row of a print-data document: the host's key/value texts for one invoice item. Made by a
// document's NewRow and live (DocumentRegistry.h) until a document adds it, which destroys it, or
// until the document that made it is released, which destroys it too. Its values are guarded by
// the document lock.
#ifndef INVOICEPRINT_DATA_PRINTROW_H
#define INVOICEPRINT_DATA_PRINTROW_H

#include <utility>

#include "data/DocumentStore.h"
#include "invoiceprint/InvoicePrint.h"

namespace invoiceprint {

class CPrintRow final : public IPrintRow {
public:
    // Keys are kept in ascending byte order.
    using Values = TextMap;

    CPrintRow() = default;
    CPrintRow(const CPrintRow &) = delete;
    CPrintRow &operator=(const CPrintRow &) = delete;

    // Sets key to a copy of value; a key set again keeps the last value. A null key or value is
    // ignored, and so is a call that cannot get the memory for the copy. Takes the document lock.
    void SetValue(const char *key, const char *value) override;

    virtual ~CPrintRow() = default;

    // Hands the row's values over to the document that adds it; the row is empty afterwards.
    // The caller holds the document lock.
    Values TakeValues() { return std::move(values_); }

private:
    Values values_;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DATA_PRINTROW_H
