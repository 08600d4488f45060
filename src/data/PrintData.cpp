#include "data/PrintData.h"

#include <memory>
#include <new>

#include "data/CheckItemTable.h"
#include "data/DocumentRegistry.h"
#include "data/PrintRow.h"

namespace invoiceprint {

CPrintData::CPrintData() { RegisterLiveDocument(this); }

CPrintData::~CPrintData() { UnregisterLiveDocument(this); }

int CPrintData::Clear() {
    store_.Clear();
    return 1;
}

void CPrintData::Release() { delete this; }

int CPrintData::GetRowCount() { return store_.RowCount(); }

IPrintRow *CPrintData::NewRow() {
    try {
        return new (std::nothrow) CPrintRow();
    } catch (...) {
        return nullptr;
    }
}

int CPrintData::AddRow(IPrintRow *row) {
    if (row == nullptr) return 0;
    // Rows come only from NewRow, and the row is ours to destroy whatever happens below.
    std::unique_ptr<CPrintRow> owned(static_cast<CPrintRow *>(row));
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
        store_.SetValue(key, value);
    } catch (...) {
        return 0;
    }
    return 1;
}

int CPrintData::IsInvoiceBreak(int position) { return CheckItemEndsInvoice(position); }

void CPrintData::SetProperty(int number, int value) {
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

IPrintData *NewPrintDocument() noexcept {
    try {
        return new (std::nothrow) CPrintData();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace invoiceprint
