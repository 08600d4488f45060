// The typed holder of an invoice check, read from a document by ReadCheckData and packed into an
// InvoiceCheckRecord by PackCheckRecord. Its items live in the process-wide check-item table
// (CheckItemTable.h). Lives for one check call.
#ifndef INVOICEPRINT_DATA_INVOICECHECKDATA_H
#define INVOICEPRINT_DATA_INVOICECHECKDATA_H

#include <cstdint>
#include <string>

#include "data/Records.h"

namespace invoiceprint {

class CInvoiceCheckData {
public:
    // Creates the shared check-item table if the process has none yet and zero-fills all of it,
    // so the breaks of an earlier check are gone.
    CInvoiceCheckData();
    CInvoiceCheckData(const CInvoiceCheckData &) = delete;
    CInvoiceCheckData &operator=(const CInvoiceCheckData &) = delete;
    virtual ~CInvoiceCheckData() = default;

    virtual int GetItemCount() const { return itemCount_; }

    // 0 when 100 items are held already. Otherwise fills the next entry of the shared table as
    // CInvoiceData::AddItem does, with EndsInvoice 0, and returns 1.
    virtual int AddItem(const char *name, const char *quantity, const char *unitPrice, const char *amount);

    // What the invoice check receives beside the record: the items added and the shared table.
    CheckItemList ItemList() const { return CheckItemList{itemCount_, items_}; }

    int32_t IsRefund = 0;
    std::string Reserved1;  // stay empty
    std::string Reserved2;
    std::string Reserved3;
    int32_t SingleInvoiceLimit = 0;
    int32_t CumulativeLimit = 0;
    int32_t CumulativeIssued = 0;
    int32_t InvoicesRemaining = 0;

private:
    CheckItem *items_;
    int itemCount_ = 0;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DATA_INVOICECHECKDATA_H
