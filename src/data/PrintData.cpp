#include "data/PrintData.h"

#include <memory>
#include <new>

#include "data/CheckItemTable.h"
#include "data/DocumentRegistry.h"
#include "data/PrintRow.h"

namespace invoiceprint {

CPrintData::CPrintData() { RegisterLiveDocument(this); }

CPrintData::~CPrintData() { UnregisterLiveDocument(this); }

// Every operation that touches the document's contents holds the document lock
// (DocumentRegistry.h): another thread may be reading the document for a print or releasing it.

int CPrintData::Clear() {
    const auto hold = LockDocuments();
    store_.Clear();
    return 1;
}

void CPrintData::Release() { delete this; }

int CPrintData::GetRowCount() {
    const auto hold = LockDocuments();
    return store_.RowCount();
}

IPrintRow *CPrintData::NewRow() {
    try {
        std::unique_ptr<CPrintRow> row(new (std::nothrow) CPrintRow());
        if (!row) return nullptr;
        RegisterLiveRow(row.get(), this);
        return row.release();
    } catch (...) {
        return nullptr;
    }
}

int CPrintData::AddRow(IPrintRow *row) {
    const auto hold = LockDocuments();
    // Only a live row is touched: one added already, or destroyed with the document that made
    // it, or not ours, is refused and nothing else happens.
    CPrintRow *live = FindLiveRow(row);
    if (live == nullptr) return 0;
    // The row is ours to destroy whatever happens below.
    UnregisterLiveRow(live);
    std::unique_ptr<CPrintRow> owned(live);
    try {
        store_.AddRow(owned->TakeValues());
    } catch (...) {
        return 0;
    }
    return 1;
}

int CPrintData::SetValue(const char *key, const char *value) {
    if (key == nullptr || value == nullptr) return 1;
    try {
        const auto hold = LockDocuments();
        store_.SetValue(key, value);
    } catch (...) {
        return 0;
    }
    return 1;
}

int CPrintData::IsInvoiceBreak(int position) { return CheckItemEndsInvoice(position); }

void CPrintData::SetProperty(int number, int value) {
    const auto hold = LockDocuments();
    switch (number) {
    case InvoicePrintNotReimbursable: properties_.NotReimbursable = value; break;
    case InvoicePrintCopyMode: properties_.CopyMode = value; break;
    case InvoicePrintInvoiceKind: properties_.InvoiceKind = static_cast<uint8_t>(value); break;
    case InvoicePrintIsRefund: properties_.IsRefund = value; break;
    case InvoicePrintSingleInvoiceLimit: properties_.SingleInvoiceLimit = value; break;
    case InvoicePrintCumulativeLimit: properties_.CumulativeLimit = value; break;
    case InvoicePrintCumulativeIssued: properties_.CumulativeIssued = value; break;
    case InvoicePrintInvoicesRemaining: properties_.InvoicesRemaining = value; break;
    case InvoicePrintSummaryKind: properties_.SummaryKind = value; break;
    default: break;
    }
}

int CPrintData::CountRows() const { return store_.RowCount(); }

const char *CPrintData::GetValue(const char *key) const {
    if (key == nullptr) return nullptr;
    return store_.FindValue(key);
}

const char *CPrintData::GetRowValue(int position, const char *key) const {
    if (key == nullptr) return "";
    return store_.FindRowValue(position, key);
}

const char *CPrintData::FindRowValue(int position, const char *key) const {
    return key != nullptr ? store_.FindRowValueOrNull(position, key) : nullptr;
}

IPrintData *NewPrintDocument() noexcept {
    try {
        return new (std::nothrow) CPrintData();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace invoiceprint
