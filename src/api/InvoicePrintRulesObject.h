// CInvoicePrintRules: the object behind IInvoicePrintRules (InvoicePrintRules.h), over the value
// rules of data/DocumentRules.h and the validation of check/DocumentValidation.h. It keeps the
// last value's verdict and the last validation's findings, in GBK and UTF-8, for the texts it
// hands out. No exception leaves an operation.
#ifndef INVOICEPRINT_API_INVOICEPRINTRULESOBJECT_H
#define INVOICEPRINT_API_INVOICEPRINTRULESOBJECT_H

#include <string>
#include <vector>

#include "check/DocumentValidation.h"
#include "invoiceprint/InvoicePrintRules.h"

namespace invoiceprint {

class CInvoicePrintRules final : public IInvoicePrintRules {
public:
    // Null when out of memory. Never throws.
    static CInvoicePrintRules *Create() noexcept;

    void Release() override;
    int CheckValue(int kind, int row, const char *key, const char *value) override;
    int CheckValueUtf8(int kind, int row, const char *key, const char *value) override;
    const char *GetValue() override;
    const char *GetValueUtf8() override;
    const char *GetReason() override;
    const char *GetReasonUtf8() override;
    int SetValue(IPrintData *document, int kind, const char *key, const char *value) override;
    int SetValueUtf8(IPrintData *document, int kind, const char *key, const char *value) override;
    int SetRowValue(IPrintRow *row, int rowNumber, int kind, const char *key, const char *value) override;
    int SetRowValueUtf8(IPrintRow *row, int rowNumber, int kind, const char *key, const char *value) override;
    int Validate(IInvoicePrint *printer, IPrintData *document, int kind, int relax) override;
    int GetFindingCount() override;
    int IsFindingError(int index) override;
    int GetFindingRow(int index) override;
    const char *GetFindingRule(int index) override;
    const char *GetFindingKey(int index) override;
    const char *GetFindingKeyUtf8(int index) override;
    const char *GetFindingReason(int index) override;
    const char *GetFindingReasonUtf8(int index) override;

    CInvoicePrintRules() = default;
    CInvoicePrintRules(const CInvoicePrintRules &) = delete;
    CInvoicePrintRules &operator=(const CInvoicePrintRules &) = delete;
    virtual ~CInvoicePrintRules() = default;

private:
    struct Finding {
        DocumentFinding finding;
        std::string keyUtf8;
        std::string reasonGbk;
    };

    // The verdict of the key's rule for value (GBK), kept: 1, 2, 0 as CheckValue, -1 bad input.
    int Judge(int kind, int row, const char *key, const char *value);
    // Judge with key and value converted from UTF-8; a text GBK cannot hold is refused (0).
    int JudgeUtf8(int kind, int row, const char *key, const char *value, std::string *gbkKey);
    const Finding *At(int index) const;

    std::string value_, valueUtf8_, reason_, reasonGbk_, key_;
    std::vector<Finding> findings_;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_API_INVOICEPRINTRULESOBJECT_H
