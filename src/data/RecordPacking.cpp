/*
 * Turns the three print-data holders into their fixed packed records. Each packer first resets the
 * whole record, then assigns numbers directly and sends strings through Bcd or Text, which take
 * the field width from the array type, so resizing a field in the record needs no change here. The
 * packers share no state and report no failure to their callers.
 */
#include "data/RecordPacking.h"

#include <string>

#include "data/FieldConversions.h"
#include "data/InvoiceCheckData.h"
#include "data/InvoiceData.h"
#include "data/SummaryData.h"

namespace invoiceprint {
namespace {

// The packers ignore PackBcd's result: a bad digit leaves the rest of the field zero.
template <size_t W>
void Bcd(uint8_t (&field)[W], const std::string &digits) {
    // Byte arrays have an alignment of 1, so a reference can bind to them inside a packed record;
    // the int32_t members are assigned by value instead.
    PackBcd(digits.c_str(), field, W);
}

template <size_t N>
void Text(char (&field)[N], const std::string &text) {
    CopyTextField(field, N, text.c_str());
}

}  // namespace

void PackInvoiceRecord(InvoiceRecord &record, CInvoiceData &data) {
    record = InvoiceRecord{};
    // Only exactly 1 sets the flag; a holder value of 2 or -1 packs as 0.
    record.NotReimbursable = data.NotReimbursable == 1 ? 1 : 0;
    record.CopyKind = static_cast<uint8_t>(data.CopyMode);
    record.InvoiceKind = data.InvoiceKind;
    record.InvoiceNo = data.InvoiceNo;
    record.Reserved = 0;
    Bcd(record.MachineNo, data.MachineNo);
    Text(record.PayeeName, data.PayeeName);
    Text(record.TaxNo, data.TaxNo);
    Bcd(record.IssueDate, data.IssueDate);
    Text(record.Issuer, data.Issuer);
    Text(record.PayerName, data.PayerName);
    record.TotalFen = data.TotalFen;
    SplitFiscalCode(data.FiscalCode.c_str(), record.FiscalCode);
    record.ItemCount = data.GetItemCount();
    record.Items = data.Items();
}

void PackCheckRecord(InvoiceCheckRecord &record, const CInvoiceCheckData &data) {
    record = InvoiceCheckRecord{};
    Bcd(record.Reserved1, data.Reserved1);
    Text(record.Reserved2, data.Reserved2);
    Text(record.Reserved3, data.Reserved3);
    record.SingleInvoiceLimitFen = data.SingleInvoiceLimit;
    record.CumulativeLimitFen = data.CumulativeLimit;
    record.CumulativeIssuedFen = data.CumulativeIssued;
    record.InvoicesRemaining = data.InvoicesRemaining;
}

void PackSummaryRecord(SummaryRecord &record, const CSummaryData &data) {
    record = SummaryRecord{};
    record.SummaryKind = static_cast<uint8_t>(data.SummaryKind);
    // The test reads the byte already cut to 8 bits, so a holder value of 256 packs as 0 and takes
    // this branch, while 257 packs as 1 and leaves the three fields zero.
    if (record.SummaryKind == 0) {
        Bcd(record.InvoiceCode, data.InvoiceCode);
        record.FirstInvoiceNo = data.FirstInvoiceNo;
        record.LastInvoiceNo = data.LastInvoiceNo;
    }
    record.NormalCount = data.NormalCount;
    record.RefundCount = data.RefundCount;
    record.VoidCount = data.VoidCount;
    record.NormalAmountFen = data.NormalAmountFen;
    record.RefundAmountFen = data.RefundAmountFen;
    Bcd(record.PeriodStart, data.PeriodStart);
    Bcd(record.PeriodEnd, data.PeriodEnd);
    Text(record.TaxpayerName, data.TaxpayerName);
    Text(record.TaxNo, data.TaxNo);
    Bcd(record.MachineNo, data.MachineNo);
    Text(record.StatTime, data.StatTime);
}

}  // namespace invoiceprint
