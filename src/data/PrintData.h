// A print-data document: the host fills it with simple key/value texts, rows of key/value texts
// and numbered integer properties, and hands it back to be checked or printed. The readers in
// DocumentReaders.h turn it into a data holder.
//
// Simple values and rows are kept in a CDocumentStore (DocumentStore.h), which gives the rules
// for a key set twice, for row order and for the empty key.
#ifndef INVOICEPRINT_DATA_PRINTDATA_H
#define INVOICEPRINT_DATA_PRINTDATA_H

#include <cstdint>

#include "data/DocumentStore.h"
#include "invoiceprint/InvoicePrint.h"

namespace invoiceprint {

// The nine properties of a document, by their numbers in InvoicePrintProperty.
struct PrintDataProperties {
    int32_t NotReimbursable = 0;     // 0
    int32_t CopyMode = 1;            // 1
    uint8_t InvoiceKind = 0;         // 2, the low 8 bits of the value set
    int32_t SummaryKind = 0;         // 20
    int32_t IsRefund = 0;            // 10
    int32_t SingleInvoiceLimit = 0;  // 11
    int32_t CumulativeLimit = 0;     // 12
    int32_t CumulativeIssued = 0;    // 13
    int32_t InvoicesRemaining = 0;   // 14
};

class CPrintData final : public IPrintData {
public:
    // Registers the document as live (DocumentRegistry.h). Throws std::bad_alloc when memory
    // cannot be obtained; hosts get documents through NewPrintDocument, which does not throw.
    CPrintData();
    CPrintData(const CPrintData &) = delete;
    CPrintData &operator=(const CPrintData &) = delete;

    // IPrintData, in interface order. None of them throws; each takes the document lock
    // (DocumentRegistry.h) while it touches the document.
    int Clear() override;                                      // 1; properties are kept
    void Release() override;                                   // deletes this document
    int GetRowCount() override;                                // rows added so far
    IPrintRow *NewRow() override;                              // null when out of memory
    // 1; 0 for a row that is not live (null, added already, destroyed with the document that
    // made it, not ours), which is left alone, and for out of memory.
    int AddRow(IPrintRow *row) override;
    int SetValue(const char *key, const char *value) override; // 1; 0 when out of memory
    int IsInvoiceBreak(int position) override;                 // the shared check-item table
    void SetProperty(int number, int value) override;          // other numbers are ignored

    // Unregisters the document; its values and rows go with it, and so do the rows it made that
    // were never added.
    virtual ~CPrintData();

    // The readers below are for a caller that holds the document lock.
    // The number of rows added (the same as GetRowCount); the readers use it.
    int CountRows() const;

    // The value set first under key, or null when none was set. The pointer stays valid until
    // the document is changed.
    const char *GetValue(const char *key) const;

    // The value of key in the row at position (0 = first added); "" when the row does not exist
    // or has no such key. The pointer stays valid until the document is changed.
    const char *GetRowValue(int position, const char *key) const;
    // The same, but null when the row does not exist or has no such key.
    const char *FindRowValue(int position, const char *key) const;

    const PrintDataProperties &Properties() const { return properties_; }

private:
    PrintDataProperties properties_;
    CDocumentStore store_;
};

// A new empty document as the host receives it from the create operations, or null when memory
// cannot be obtained. The host ends it with Release. Never throws.
IPrintData *NewPrintDocument() noexcept;

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DATA_PRINTDATA_H
