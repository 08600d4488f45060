// CInvoicePrint: the object behind IInvoicePrint. Owns the engine and the error pair; the device
// name stored by command 0 is handed to the engine by command 1.
//
// No exception leaves an IInvoicePrint operation: each one catches everything at its boundary
// (GuardHostCall) and answers with its failure result.
//
// Threads: every operation may be called from any thread. The locks, in the order they are taken
// (a thread holding one only ever asks for those below it):
//   1. the object's operation lock: one command, check or print of this object at a time, so
//      the bytes of two jobs never interleave on its device and the engine's page buffer and
//      device are never shared. Objects have their own: prints on different printers run at
//      the same time.
//   2. the template lock (PrintTemplate.h): shared by the operations that read the process-wide
//      configuration, exclusive for a template load, which so never tears a page in progress.
//   3. the check-item table's lock (CheckItemTable.h), for a check, from the reset of the table
//      to the last mark.
//   4. the document lock (DocumentRegistry.h), only while the document is read into its holder.
// Leaves, taken alone: the error pair's lock, the device reason's, the handler registry's. A
// host's handler or hook runs while 1 and 2 are held; from inside it the library refuses a
// command, a check, a print and a release (InsideHostHandler), since they would wait for the
// locks its own print holds.
//
// The operations live by subject: InvoicePrintObject.cpp (errors, lifetime, commands),
// CreateOperations.cpp (the three document factories), CheckAndPrintOperations.cpp (check and
// prints).
#ifndef INVOICEPRINT_API_INVOICEPRINTOBJECT_H
#define INVOICEPRINT_API_INVOICEPRINTOBJECT_H

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "engine/BillPrinter.h"
#include "invoiceprint/InvoicePrint.h"
#include "platform/HostHandlers.h"
#include "template/PrintTemplate.h"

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
    // The confirmation of the engine's jobs, each under the operation lock, so that none of them
    // runs into a print on another thread: the mode (1 set, 0 for none of the three), the mode
    // set, the last job's outcome, and the printer's state (1 answered, 0 not, or inside a
    // handler).
    int SetConfirmMode(int mode);
    int ConfirmModeSet();
    int LastJobOutcome();
    int QueryStatus(PrinterState *state);
    // Why the last open or probe of the device failed (CBillPrinter::DeviceErrorText), in GBK (a
    // character GBK has no code for shows as '?') and in UTF-8. Valid until the next open, probe
    // or Release.
    const char *DeviceErrorText();
    const char *DeviceErrorTextUtf8();
    // Sets the error pair; a null text stores an empty one.
    void SetError(int code, const char *text);

    // How an operation uses the template configuration.
    enum class TemplateUse { None, Read, Replace };

    CInvoicePrint(const CInvoicePrint &) = delete;
    CInvoicePrint &operator=(const CInvoicePrint &) = delete;

private:
    CInvoicePrint() = default;
    int RunCommand(int code, intptr_t param1, int param2);

    // Runs job under the operation lock and the template lock as use says, and returns its
    // result; 0 when it throws, and 0 without running it from inside a host's handler.
    template <typename Job>
    int RunLocked(TemplateUse use, Job job) noexcept;

    std::mutex operationLock;
    std::mutex errorLock;  // the error pair, read by GetErrorText while a job runs

    std::string requestedDeviceName;  // set by command 0, opened by command 1
    std::unique_ptr<CBillPrinter> engine;
    std::string errorText;
    int32_t errorCode = 0;
    // The engine's reason, copied after each open and probe under a lock of its own, which is
    // taken alone: another thread, or a handler while this object prints, may read it.
    void KeepDeviceError();
    std::mutex deviceErrorLock;
    std::string deviceErrorUtf8;
    std::string deviceErrorGbk;
};

template <typename Job>
int CInvoicePrint::RunLocked(TemplateUse use, Job job) noexcept {
    if (InsideHostHandler()) return 0;
    return GuardHostCall(0, [&] {
        const std::lock_guard<std::mutex> operation(operationLock);
        std::shared_lock<CReadWriteLock> reading(TemplateLock(), std::defer_lock);
        std::unique_lock<CReadWriteLock> replacing(TemplateLock(), std::defer_lock);
        if (use == TemplateUse::Read) reading.lock();
        if (use == TemplateUse::Replace) replacing.lock();
        return job();
    });
}

}  // namespace invoiceprint

#endif  // INVOICEPRINT_API_INVOICEPRINTOBJECT_H
