// The typed holder of an invoice summary report, read from a document by ReadSummaryData and
// packed into a SummaryRecord by PackSummaryRecord. Lives for one print call.
#ifndef INVOICEPRINT_DATA_SUMMARYDATA_H
#define INVOICEPRINT_DATA_SUMMARYDATA_H

#include <cstdint>
#include <string>

namespace invoiceprint {

struct CSummaryData {
    int32_t SummaryKind = 0;  // property 20 as set; the record takes its low 8 bits
    int32_t NormalCount = 0;
    int32_t RefundCount = 0;
    int32_t VoidCount = 0;
    int32_t NormalAmountFen = 0;
    int32_t RefundAmountFen = 0;
    int32_t FirstInvoiceNo = 0;
    int32_t LastInvoiceNo = 0;
    std::string PeriodStart;
    std::string PeriodEnd;
    std::string TaxpayerName;
    std::string TaxNo;
    std::string MachineNo;
    std::string InvoiceCode;
    std::string StatTime;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DATA_SUMMARYDATA_H
