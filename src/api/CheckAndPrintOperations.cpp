// The operations that take a filled document back: the invoice check and the two prints. Each
// reads the document into its data holder, packs the record and runs one engine job. The locks
// and their order are those of InvoicePrintObject.h: the document lock is held only while the
// document is read, never while bytes go to the device.
#include <memory>
#include <mutex>

#include "api/InvoicePrintObject.h"
#include "common/GbkLiterals.h"
#include "data/CheckItemTable.h"
#include "data/DocumentReaders.h"
#include "data/DocumentRegistry.h"
#include "data/InvoiceCheckData.h"
#include "data/InvoiceData.h"
#include "data/PrintData.h"
#include "data/RecordPacking.h"
#include "data/SummaryData.h"

namespace invoiceprint {

namespace {

struct CheckOutcome {
    CheckResult result = CheckResult::General;
    bool isRefund = false;
};

// A document this library did not make is never read: the check fails as a general error.
CheckOutcome RunCheck(CBillPrinter &engine, IPrintData *document) {
    CheckOutcome outcome;
    // The holder resets the shared table: from here to the last mark no other check may touch it.
    const std::lock_guard<std::mutex> table(CheckItemTableLock());
    auto reading = LockDocuments();
    CPrintData *doc = FindLiveDocument(document);
    if (doc == nullptr) return outcome;
    CInvoiceCheckData data;
    // A document of more rows than a check holds is read as no items at all, which the check
    // refuses as a wrong item count (error 3) after its test for a template.
    ReadCheckData(*doc, data);
    reading.unlock();
    InvoiceCheckRecord record;
    PackCheckRecord(record, data);
    outcome.isRefund = data.IsRefund != 0;
    outcome.result = engine.CheckInvoice(data.ItemList(), record);
    return outcome;
}

// The host's error number and text for a failed check; 0 and null for results it cannot get.
struct CheckError {
    int code;
    const char *text;
};

CheckError ErrorFor(const CheckOutcome &outcome) {
    switch (outcome.result) {
        case CheckResult::NoTemplate: return {1, gbk::kErrNoTemplate};
        case CheckResult::TooLong: return {2, gbk::kErrVariableTooLong};
        case CheckResult::ItemCount: return {3, gbk::kErrItemCount};
        case CheckResult::SingleLimit: return {4, gbk::kErrSingleLimit};
        case CheckResult::CumulativeLimit:
            return {5, outcome.isRefund ? gbk::kErrCumulativeRefund : gbk::kErrCumulativeIssue};
        case CheckResult::General: return {6, gbk::kErrGeneral};
        case CheckResult::NoInvoices: return {7, gbk::kErrNoInvoices};
        default: return {0, nullptr};
    }
}

}  // namespace

int CInvoicePrint::CheckInvoice(IPrintData *document) {
    return RunLocked(TemplateUse::Read, [&] {
        // Running out of memory half way is a general error, like any other failure to check.
        const CheckOutcome outcome = GuardHostCall(CheckOutcome{}, [&] { return RunCheck(*engine, document); });
        SetError(0, nullptr);
        if (outcome.result == CheckResult::Passed) return 1;
        const CheckError error = ErrorFor(outcome);
        if (error.code != 0) SetError(error.code, error.text);
        return 0;
    });
}

int CInvoicePrint::PrintInvoice(IPrintData *document) {
    return RunLocked(TemplateUse::Read, [&] {
        auto reading = LockDocuments();
        engine->ForgetLastJob();
        CPrintData *doc = FindLiveDocument(document);
        if (doc == nullptr) return 0;
        auto data = std::make_unique<CInvoiceData>();
        const int read = ReadInvoiceData(*doc, *data);
        // The operator is told with the document let go: the message may wait for a person.
        reading.unlock();
        if (read == 0) return engine->RefuseJob(gbk::kMsgTooManyItems);
        InvoiceRecord record;
        PackInvoiceRecord(record, *data);
        // The job sets the copy kind of every copy; the host's value selects the mode.
        return engine->PrintInvoice(record, record.CopyKind);
    });
}

int CInvoicePrint::PrintSummary(IPrintData *document) {
    return RunLocked(TemplateUse::Read, [&] {
        auto reading = LockDocuments();
        engine->ForgetLastJob();
        CPrintData *doc = FindLiveDocument(document);
        if (doc == nullptr) return 0;
        CSummaryData data;
        ReadSummaryData(*doc, data);
        reading.unlock();
        SummaryRecord record;
        PackSummaryRecord(record, data);
        return engine->PrintSummaryReport(record);
    });
}

}  // namespace invoiceprint
