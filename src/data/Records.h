// The fixed, byte-packed records that the check and print jobs work on, built from print-data
// documents by the packers in RecordPacking.h.
//
// Layout rules: fields follow one another without padding; signed 32-bit fields are little-endian
// two's complement (this library runs on little-endian hosts only); a text field of N+1 bytes holds
// at most N bytes and always ends in NUL; BCD fields are packed two digits a byte, high nibble
// first. Sizes and offsets are pinned below because the layouts read them by position.
//
// Never bind a reference or a pointer to a member of these records: they are packed, so a member
// may be misaligned. Copy a field out, or use memcpy.
#ifndef INVOICEPRINT_DATA_RECORDS_H
#define INVOICEPRINT_DATA_RECORDS_H

#include <cstddef>
#include <cstdint>

namespace invoiceprint {

#pragma pack(push, 1)

// One invoice item (one document row).
struct InvoiceItem {
    char UnitPrice[21];  // "单价", at most 20 bytes, cut at a character boundary
    char Name[21];       // "名称"
    char Quantity[21];   // "数量"
    char Amount[21];     // "金额" as the host wrote it (not printed: AmountFen is)
    int32_t AmountFen;   // fen of "金额"
};

// An item of the invoice check, with the flag the check sets on the item that closes an invoice.
struct CheckItem {
    InvoiceItem Item;
    uint8_t EndsInvoice;
};

struct InvoiceRecord {
    uint8_t NotReimbursable;  // 1 when property 0 is 1
    uint8_t CopyKind;         // 1 first copy, 3 later copy, 2 electronic stub (set per copy)
    uint8_t InvoiceKind;      // 2 refund, 3 void
    int32_t InvoiceNo;        // "机打号码"
    int32_t Reserved;         // always 0
    uint8_t MachineNo[8];     // "机器号码", BCD, up to 16 digits
    char PayeeName[201];      // "收款方名称"
    char TaxNo[21];           // "税号"
    uint8_t IssueDate[7];     // "开票日期" BCD YYYYMMDDhhmm (see IssueDate.h)
    char Issuer[11];          // "开票人"
    char PayerName[201];      // "付款方名称"
    int32_t TotalFen;         // "合计小写"
    uint8_t FiscalCode[8];    // "税控码": two big-endian unsigned 32-bit halves
    int32_t ItemCount;        // 0..100
    InvoiceItem *Items;       // the holder's item table; valid while the holder lives
};

struct InvoiceCheckRecord {
    uint8_t Reserved1[8];
    char Reserved2[201];
    char Reserved3[21];
    int32_t SingleInvoiceLimitFen;  // property 11
    int32_t CumulativeLimitFen;     // property 12
    int32_t CumulativeIssuedFen;    // property 13
    int32_t InvoicesRemaining;      // property 14
};

struct SummaryRecord {
    uint8_t SummaryKind;      // property 20, low 8 bits
    uint8_t InvoiceCode[10];  // "发票代码", BCD, only when SummaryKind is 0
    int32_t FirstInvoiceNo;   // "发票起始号码", only when SummaryKind is 0
    int32_t LastInvoiceNo;    // "发票终止号码", only when SummaryKind is 0
    int32_t NormalCount;      // "正常开票份数"
    int32_t RefundCount;      // "退票份数"
    int32_t VoidCount;        // "废票份数"
    int32_t NormalAmountFen;  // "正常开票金额"
    int32_t RefundAmountFen;  // "退票金额"
    uint8_t PeriodStart[4];   // "开票起始时间" BCD YYYYMMDD
    uint8_t PeriodEnd[4];     // "开票终止时间" BCD YYYYMMDD
    char TaxpayerName[201];   // "纳税单位"
    char TaxNo[21];           // "税号"
    uint8_t MachineNo[8];     // "机器编号" BCD
    char StatTime[17];        // "统计时间"
};

#pragma pack(pop)

// What the invoice check receives beside its record: the items and their number.
struct CheckItemList {
    int32_t Count;     // 0..100
    CheckItem *Items;  // the process-wide table (CheckItemTable.h)
};

static_assert(sizeof(InvoiceItem) == 88, "InvoiceItem layout");
static_assert(offsetof(InvoiceItem, Name) == 21 && offsetof(InvoiceItem, Quantity) == 42 &&
                  offsetof(InvoiceItem, Amount) == 63 && offsetof(InvoiceItem, AmountFen) == 84,
              "InvoiceItem offsets");
static_assert(sizeof(CheckItem) == 89 && offsetof(CheckItem, EndsInvoice) == 88, "CheckItem layout");
static_assert(offsetof(InvoiceRecord, InvoiceNo) == 3 && offsetof(InvoiceRecord, Reserved) == 7 &&
                  offsetof(InvoiceRecord, MachineNo) == 11 && offsetof(InvoiceRecord, PayeeName) == 19 &&
                  offsetof(InvoiceRecord, TaxNo) == 220 && offsetof(InvoiceRecord, IssueDate) == 241 &&
                  offsetof(InvoiceRecord, Issuer) == 248 && offsetof(InvoiceRecord, PayerName) == 259 &&
                  offsetof(InvoiceRecord, TotalFen) == 460 && offsetof(InvoiceRecord, FiscalCode) == 464 &&
                  offsetof(InvoiceRecord, ItemCount) == 472 && offsetof(InvoiceRecord, Items) == 476,
              "InvoiceRecord offsets");
static_assert(sizeof(InvoiceRecord) == 476 + sizeof(void *), "InvoiceRecord size");
static_assert(offsetof(InvoiceCheckRecord, SingleInvoiceLimitFen) == 230 && sizeof(InvoiceCheckRecord) == 246,
              "InvoiceCheckRecord layout");
static_assert(offsetof(SummaryRecord, FirstInvoiceNo) == 11 && offsetof(SummaryRecord, NormalCount) == 19 &&
                  offsetof(SummaryRecord, PeriodStart) == 39 && offsetof(SummaryRecord, PeriodEnd) == 43 &&
                  offsetof(SummaryRecord, TaxpayerName) == 47 && offsetof(SummaryRecord, TaxNo) == 248 &&
                  offsetof(SummaryRecord, MachineNo) == 269 && offsetof(SummaryRecord, StatTime) == 277 &&
                  sizeof(SummaryRecord) == 294,
              "SummaryRecord layout");

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DATA_RECORDS_H
