// The typed holder of an invoice, read from a document by ReadInvoiceData and packed into an
// InvoiceRecord by PackInvoiceRecord. Lives for one print call.
#ifndef INVOICEPRINT_DATA_INVOICEDATA_H
#define INVOICEPRINT_DATA_INVOICEDATA_H

#include <array>
#include <cstdint>
#include <string>

#include "data/CheckItemTable.h"
#include "data/Records.h"

namespace invoiceprint {

class CInvoiceData {
public:
    CInvoiceData();  // an empty item table (zero-filled), CopyMode 1, everything else 0 or empty
    CInvoiceData(const CInvoiceData &) = delete;
    CInvoiceData &operator=(const CInvoiceData &) = delete;
    virtual ~CInvoiceData() = default;

    virtual int GetItemCount() const { return itemCount_; }

    // 0 when 100 items are held already. Otherwise copies the four texts into the next item (each
    // cut to 20 bytes at a character boundary), sets its AmountFen from amount and returns 1.
    // Null texts count as empty.
    virtual int AddItem(const char *name, const char *quantity, const char *unitPrice, const char *amount);

    // The item table; an InvoiceRecord refers to it while this holder lives.
    InvoiceItem *Items() { return items_.data(); }
    const InvoiceItem *Items() const { return items_.data(); }

    int32_t NotReimbursable = 0;
    int32_t CopyMode = 1;
    uint8_t InvoiceKind = 0;
    int32_t InvoiceNo = 0;
    int32_t Reserved = 0;
    std::string MachineNo;
    std::string PayeeName;
    std::string TaxNo;
    std::string IssueDate;
    std::string Issuer;
    std::string PayerName;
    int32_t TotalFen = 0;
    std::string FiscalCode;

private:
    std::array<InvoiceItem, kMaxItems> items_{};
    int itemCount_ = 0;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DATA_INVOICEDATA_H
