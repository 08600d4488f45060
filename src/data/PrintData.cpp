#include "data/PrintData.h"

#include <new>
#include <tinyxml.h>

#include "data/CheckItemTable.h"
#include "data/DocumentRegistry.h"
#include "data/PrintRow.h"

namespace invoiceprint {
namespace {

constexpr const char kRowTree[] = "table";
constexpr const char kValueTree[] = "prt_data";
constexpr const char kRow[] = "row";
constexpr const char kSimple[] = "simple";

}  // namespace

CPrintData::CPrintData()
    : rows_(std::make_unique<TiXmlElement>(kRowTree)), values_(std::make_unique<TiXmlElement>(kValueTree)) {
    RegisterLiveDocument(this);
}

CPrintData::~CPrintData() { UnregisterLiveDocument(this); }

int CPrintData::Clear() {
    // Deleting the children leaves the two roots as they were made: empty and without attributes.
    rows_->Clear();
    values_->Clear();
    rowCount_ = 0;
    return 1;
}

void CPrintData::Release() { delete this; }

int CPrintData::GetRowCount() { return rowCount_; }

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
        auto element = std::make_unique<TiXmlElement>(kRow);
        for (const auto &[key, value] : owned->GetValues()) {
            // The element tree cannot hold a nameless attribute beside others (its attribute set
            // asserts and aborts the host), and no reader asks for one.
            if (!key.empty()) element->SetAttribute(key, value);
        }
        rows_->LinkEndChild(element.release());
    } catch (...) {
        return 0;
    }
    ++rowCount_;
    return 1;
}

int CPrintData::SetValue(const char *key, const char *value) {
    if (key == nullptr || value == nullptr) return 1;
    try {
        auto element = std::make_unique<TiXmlElement>(kSimple);
        element->SetAttribute(key, value);
        values_->LinkEndChild(element.release());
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

int CPrintData::CountRows() const {
    int count = 0;
    for (const TiXmlElement *row = rows_->FirstChildElement(kRow); row != nullptr; row = row->NextSiblingElement(kRow))
        ++count;
    return count;
}

const char *CPrintData::GetValue(const char *key) const {
    if (key == nullptr) return nullptr;
    for (const TiXmlElement *simple = values_->FirstChildElement(kSimple); simple != nullptr;
         simple = simple->NextSiblingElement(kSimple)) {
        if (const char *value = simple->Attribute(key)) return value;
    }
    return nullptr;
}

const char *CPrintData::GetRowValue(int position, const char *key) const {
    if (key == nullptr || position < 0) return "";
    const TiXmlElement *row = rows_->FirstChildElement(kRow);
    for (int i = 0; i < position && row != nullptr; ++i) row = row->NextSiblingElement(kRow);
    if (row == nullptr) return "";
    const char *value = row->Attribute(key);
    return value != nullptr ? value : "";
}

IPrintData *NewPrintDocument() noexcept {
    try {
        return new (std::nothrow) CPrintData();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace invoiceprint
