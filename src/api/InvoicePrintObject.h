// CInvoicePrint: the object behind IInvoicePrint. Owns the engine and the error pair; the device
// name stored by command 0 is handed to the engine by command 1.
//
// No exception leaves an IInvoicePrint operation: each one catches everything at its boundary
// (GuardHostCall) and answers with its failure result.
//
// The operations live by subject: InvoicePrintObject.cpp (errors, lifetime, commands),
// CreateOperations.cpp (the three document factories), CheckAndPrintOperations.cpp (check and
// prints).
#ifndef INVOICEPRINT_API_INVOICEPRINTOBJECT_H
#define INVOICEPRINT_API_INVOICEPRINTOBJECT_H

#include <memory>
#include <string>

#include "engine/BillPrinter.h"
#include "invoiceprint/InvoicePrint.h"

namespace invoiceprint {

class Env;

// Runs call() and returns its result, or onFailure when it throws anything.
template <typename Result, typename Call>
Result GuardHostCall(Result onFailure, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return onFailure;
    }
}

class CInvoicePrint : public IInvoicePrint {
public:
    // A new object with its engine, or null when either cannot be made. env is borrowed and
    // must outlive the object; null means Env::Default().
    static CInvoicePrint *Create(Env *env = nullptr) noexcept;

    const char *GetErrorText() override;
    int GetErrorCode() override;
    void Release() override;
    int IsCommandSupported(int code) override;
    int ExecuteCommand(int code, intptr_t param1, int param2) override;
    const char *GetTemplateFilter() override;
    IPrintData *CreateCheckData() override;
    int CheckInvoice(IPrintData *document) override;
    IPrintData *CreateInvoiceData() override;
    int PrintInvoice(IPrintData *document) override;
    IPrintData *CreateSummaryData() override;
    int PrintSummary(IPrintData *document) override;
    int Reserved1() override;
    int Reserved2() override;
    virtual ~CInvoicePrint();

    CBillPrinter &Engine() { return *engine; }
    // Sets the error pair; a null text stores an empty one.
    void SetError(int code, const char *text);

    CInvoicePrint(const CInvoicePrint &) = delete;
    CInvoicePrint &operator=(const CInvoicePrint &) = delete;

private:
    CInvoicePrint() = default;
    int RunCommand(int code, intptr_t param1, int param2);

    std::string requestedDeviceName;  // set by command 0, opened by command 1
    std::unique_ptr<CBillPrinter> engine;
    std::string errorText;
    int32_t errorCode = 0;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_API_INVOICEPRINTOBJECT_H
