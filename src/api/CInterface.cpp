// The C interface (invoiceprint.h): plain functions over the C++ objects. A printer handle is a
// small wrapper that owns the object and keeps the UTF-8 copy of its error text; document and row
// handles are the C++ objects themselves, so a document made here is the same document a C++
// host would get.
//
// A document or row handle is looked up in the registry and used under the document lock, held
// across both, so a handle released on another thread between the two is never touched.
//
// Nothing thrown gets out: every function runs under GuardHostCall, and the C++ operations it
// calls catch everything themselves.
#include "invoiceprint/invoiceprint.h"

#include <mutex>
#include <new>
#include <string>

#include "api/CHandles.h"
#include "api/InvoicePrintObject.h"
#include "data/CheckItemTable.h"
#include "data/DocumentRegistry.h"
#include "data/PrintData.h"
#include "data/PrintRow.h"
#include "platform/Export.h"
#include "platform/HostHandlers.h"
#include "platform/TextEncoding.h"

#define IP_EXPORT extern "C" INVOICEPRINT_EXPORT

struct invoiceprint_printer {
    invoiceprint::CInvoicePrint *object;
    std::mutex textLock;  // errorTextUtf8, which two threads may ask for at once
    std::string errorTextUtf8;
};

namespace invoiceprint {
namespace {

constexpr bool Same(int c, int cpp) { return c == cpp; }
static_assert(Same(INVOICEPRINT_SET_DEVICE_NAME, InvoicePrintSetDeviceName) &&
                  Same(INVOICEPRINT_PRINT_LINE_REPEATED, InvoicePrintPrintLineRepeated) &&
                  Same(INVOICEPRINT_LOAD_TEMPLATE, InvoicePrintLoadTemplate) &&
                  Same(INVOICEPRINT_REVERSE_FEED_LINES, InvoicePrintReverseFeedLines),
              "the C command codes are the C++ interface's");
static_assert(Same(INVOICEPRINT_CONFIRM_OFF, static_cast<int>(ConfirmMode::Off)) &&
                  Same(INVOICEPRINT_CONFIRM_ON, static_cast<int>(ConfirmMode::On)) &&
                  Same(INVOICEPRINT_CONFIRM_AUTO, static_cast<int>(ConfirmMode::Auto)) &&
                  Same(INVOICEPRINT_JOB_FAILED, static_cast<int>(JobOutcome::Failed)) &&
                  Same(INVOICEPRINT_JOB_CONFIRMED, static_cast<int>(JobOutcome::Confirmed)) &&
                  Same(INVOICEPRINT_JOB_SENT, static_cast<int>(JobOutcome::SentUnconfirmed)),
              "the C confirmation modes and job outcomes are the engine's");
static_assert(Same(INVOICEPRINT_NOT_REIMBURSABLE, InvoicePrintNotReimbursable) &&
                  Same(INVOICEPRINT_COPY_MODE, InvoicePrintCopyMode) &&
                  Same(INVOICEPRINT_INVOICE_KIND, InvoicePrintInvoiceKind) &&
                  Same(INVOICEPRINT_IS_REFUND, InvoicePrintIsRefund) &&
                  Same(INVOICEPRINT_SINGLE_INVOICE_LIMIT, InvoicePrintSingleInvoiceLimit) &&
                  Same(INVOICEPRINT_CUMULATIVE_LIMIT, InvoicePrintCumulativeLimit) &&
                  Same(INVOICEPRINT_CUMULATIVE_ISSUED, InvoicePrintCumulativeIssued) &&
                  Same(INVOICEPRINT_INVOICES_REMAINING, InvoicePrintInvoicesRemaining) &&
                  Same(INVOICEPRINT_SUMMARY_KIND, InvoicePrintSummaryKind),
              "the C property numbers are the C++ interface's");

// The printer an operation may run on: null for a null handle, and while a handler runs (a
// handler that prints again would re-enter the one template and check table of the process).
CInvoicePrint *Runnable(invoiceprint_printer *printer) {
    if (printer == nullptr || InsideHostHandler()) return nullptr;
    return printer->object;
}

// The caller holds the document lock for as long as it uses the answer.
CPrintData *Live(invoiceprint_document *document) {
    return FindLiveDocument(reinterpret_cast<IPrintData *>(document));
}

invoiceprint_document *Handle(IPrintData *document) { return reinterpret_cast<invoiceprint_document *>(document); }

// The live row, or null; the caller holds the document lock as above.
CPrintRow *LiveRow(invoiceprint_row *row) { return FindLiveRow(reinterpret_cast<IPrintRow *>(row)); }

// Runs set(key, value) with both texts converted from UTF-8 to GBK; 0 when either cannot be.
template <typename Set>
int WithGbkPair(const char *key, const char *value, Set set) {
    std::string gbkKey, gbkValue;
    if (!Utf8ToGbk(key, &gbkKey) || !Utf8ToGbk(value, &gbkValue)) return 0;
    return set(gbkKey.c_str(), gbkValue.c_str());
}

// Only the commands whose first parameter is a text take one here: any other would read the
// text's address as its number.
int TextCommand(invoiceprint_printer *printer, int code, const char *text, int count) {
    if (text == nullptr) return 0;
    if (code != INVOICEPRINT_SET_DEVICE_NAME && code != INVOICEPRINT_PRINT_LINE_REPEATED &&
        code != INVOICEPRINT_LOAD_TEMPLATE)
        return 0;
    CInvoicePrint *object = Runnable(printer);
    if (object == nullptr) return 0;
    return object->ExecuteCommand(code, reinterpret_cast<intptr_t>(text), count);
}

}  // namespace

IInvoicePrint *PrinterObject(invoiceprint_printer *printer) { return printer != nullptr ? printer->object : nullptr; }

}  // namespace invoiceprint

using invoiceprint::CInvoicePrint;
using invoiceprint::CPrintData;
using invoiceprint::GuardHostCall;

// --- The printer -------------------------------------------------------------------------------

IP_EXPORT invoiceprint_printer *invoiceprint_create(void) {
    return GuardHostCall<invoiceprint_printer *>(nullptr, [] () -> invoiceprint_printer * {
        CInvoicePrint *object = CInvoicePrint::Create();
        if (object == nullptr) return nullptr;
        invoiceprint_printer *printer = new (std::nothrow) invoiceprint_printer{object, {}, std::string()};
        if (printer == nullptr) object->Release();
        return printer;
    });
}

IP_EXPORT void invoiceprint_release(invoiceprint_printer *printer) {
    // From inside a handler the printer may be the one whose print is running.
    if (printer == nullptr || invoiceprint::InsideHostHandler()) return;
    printer->object->Release();
    delete printer;
}

IP_EXPORT int invoiceprint_is_command_supported(invoiceprint_printer *printer, int code) {
    return printer != nullptr ? printer->object->IsCommandSupported(code) : 0;
}

IP_EXPORT int invoiceprint_execute_command(invoiceprint_printer *printer, int code, intptr_t param1, int param2) {
    CInvoicePrint *object = invoiceprint::Runnable(printer);
    return object != nullptr ? object->ExecuteCommand(code, param1, param2) : 0;
}

IP_EXPORT int invoiceprint_execute_text_command(invoiceprint_printer *printer, int code, const char *text, int count) {
    return invoiceprint::TextCommand(printer, code, text, count);
}

IP_EXPORT int invoiceprint_execute_text_command_utf8(invoiceprint_printer *printer, int code, const char *text,
                                                     int count) {
    return GuardHostCall(0, [&] {
        // Device names and template paths are file names: the platform says what the plain form
        // takes (the same bytes on POSIX, GBK on Windows). The printed line is GBK everywhere.
        std::string converted;
        const bool ok = code == INVOICEPRINT_PRINT_LINE_REPEATED ? invoiceprint::Utf8ToGbk(text, &converted)
                                                                 : invoiceprint::Utf8PathToHostPath(text, &converted);
        if (!ok) return 0;
        return invoiceprint::TextCommand(printer, code, converted.c_str(), count);
    });
}

IP_EXPORT int invoiceprint_get_error_code(invoiceprint_printer *printer) {
    return printer != nullptr ? printer->object->GetErrorCode() : 0;
}

IP_EXPORT const char *invoiceprint_get_error_text(invoiceprint_printer *printer) {
    return printer != nullptr ? printer->object->GetErrorText() : "";
}

IP_EXPORT const char *invoiceprint_get_error_text_utf8(invoiceprint_printer *printer) {
    if (printer == nullptr) return "";
    return GuardHostCall<const char *>("", [&] {
        const std::lock_guard<std::mutex> hold(printer->textLock);
        printer->errorTextUtf8 = invoiceprint::GbkToUtf8(printer->object->GetErrorText());
        return printer->errorTextUtf8.c_str();
    });
}

IP_EXPORT const char *invoiceprint_get_device_error_text(invoiceprint_printer *printer) {
    if (printer == nullptr) return "";
    return GuardHostCall<const char *>("", [&] { return printer->object->DeviceErrorText(); });
}

IP_EXPORT const char *invoiceprint_get_device_error_text_utf8(invoiceprint_printer *printer) {
    return printer != nullptr ? printer->object->DeviceErrorTextUtf8() : "";
}

IP_EXPORT const char *invoiceprint_get_template_filter(invoiceprint_printer *printer) {
    return printer != nullptr ? printer->object->GetTemplateFilter() : "";
}

// --- Documents ---------------------------------------------------------------------------------

IP_EXPORT invoiceprint_document *invoiceprint_create_check_data(invoiceprint_printer *printer) {
    return printer != nullptr ? invoiceprint::Handle(printer->object->CreateCheckData()) : nullptr;
}

IP_EXPORT invoiceprint_document *invoiceprint_create_invoice_data(invoiceprint_printer *printer) {
    return printer != nullptr ? invoiceprint::Handle(printer->object->CreateInvoiceData()) : nullptr;
}

IP_EXPORT invoiceprint_document *invoiceprint_create_summary_data(invoiceprint_printer *printer) {
    return printer != nullptr ? invoiceprint::Handle(printer->object->CreateSummaryData()) : nullptr;
}

IP_EXPORT void invoiceprint_document_release(invoiceprint_document *document) {
    const auto hold = invoiceprint::LockDocuments();
    if (CPrintData *doc = invoiceprint::Live(document)) doc->Release();
}

IP_EXPORT int invoiceprint_document_clear(invoiceprint_document *document) {
    const auto hold = invoiceprint::LockDocuments();
    CPrintData *doc = invoiceprint::Live(document);
    return doc != nullptr ? doc->Clear() : 0;
}

IP_EXPORT int invoiceprint_document_get_row_count(invoiceprint_document *document) {
    const auto hold = invoiceprint::LockDocuments();
    CPrintData *doc = invoiceprint::Live(document);
    return doc != nullptr ? doc->GetRowCount() : 0;
}

IP_EXPORT int invoiceprint_document_set_value(invoiceprint_document *document, const char *key, const char *value) {
    const auto hold = invoiceprint::LockDocuments();
    CPrintData *doc = invoiceprint::Live(document);
    if (doc == nullptr || key == nullptr || value == nullptr) return 0;
    return doc->SetValue(key, value);
}

IP_EXPORT int invoiceprint_document_set_value_utf8(invoiceprint_document *document, const char *key,
                                                   const char *value) {
    return GuardHostCall(0, [&] {
        return invoiceprint::WithGbkPair(key, value, [&](const char *k, const char *v) {
            return invoiceprint_document_set_value(document, k, v);
        });
    });
}

IP_EXPORT int invoiceprint_document_set_property(invoiceprint_document *document, int number, int value) {
    const auto hold = invoiceprint::LockDocuments();
    CPrintData *doc = invoiceprint::Live(document);
    if (doc == nullptr) return 0;
    doc->SetProperty(number, value);
    return 1;
}

IP_EXPORT int invoiceprint_document_is_invoice_break(invoiceprint_document *document, int position) {
    // The table is read after the document lock is let go: a check holds the table's lock while
    // it takes the document lock, and the answer does not depend on the document.
    {
        const auto hold = invoiceprint::LockDocuments();
        if (invoiceprint::Live(document) == nullptr) return 0;
    }
    return invoiceprint::CheckItemEndsInvoice(position);
}

IP_EXPORT invoiceprint_row *invoiceprint_document_new_row(invoiceprint_document *document) {
    const auto hold = invoiceprint::LockDocuments();
    CPrintData *doc = invoiceprint::Live(document);
    return doc != nullptr ? reinterpret_cast<invoiceprint_row *>(doc->NewRow()) : nullptr;
}

IP_EXPORT int invoiceprint_row_set_value(invoiceprint_row *row, const char *key, const char *value) {
    if (key == nullptr || value == nullptr) return 0;
    const auto hold = invoiceprint::LockDocuments();
    invoiceprint::CPrintRow *live = invoiceprint::LiveRow(row);
    if (live == nullptr) return 0;
    live->SetValue(key, value);
    return 1;
}

IP_EXPORT int invoiceprint_row_set_value_utf8(invoiceprint_row *row, const char *key, const char *value) {
    return GuardHostCall(0, [&] {
        return invoiceprint::WithGbkPair(
            key, value, [&](const char *k, const char *v) { return invoiceprint_row_set_value(row, k, v); });
    });
}

IP_EXPORT int invoiceprint_document_add_row(invoiceprint_document *document, invoiceprint_row *row) {
    const auto hold = invoiceprint::LockDocuments();
    // A row added already, or gone with its document, is refused and nothing else happens.
    invoiceprint::CPrintRow *live = invoiceprint::LiveRow(row);
    if (live == nullptr) return 0;
    CPrintData *doc = invoiceprint::Live(document);
    if (doc != nullptr) return doc->AddRow(live);
    // The row was promised to a document; without one it is destroyed, as AddRow would have.
    invoiceprint::UnregisterLiveRow(live);
    delete live;
    return 0;
}

// --- Check and print ---------------------------------------------------------------------------

IP_EXPORT int invoiceprint_check_invoice(invoiceprint_printer *printer, invoiceprint_document *document) {
    CInvoicePrint *object = invoiceprint::Runnable(printer);
    return object != nullptr ? object->CheckInvoice(reinterpret_cast<IPrintData *>(document)) : 0;
}

IP_EXPORT int invoiceprint_print_invoice(invoiceprint_printer *printer, invoiceprint_document *document) {
    CInvoicePrint *object = invoiceprint::Runnable(printer);
    return object != nullptr ? object->PrintInvoice(reinterpret_cast<IPrintData *>(document)) : 0;
}

IP_EXPORT int invoiceprint_print_summary(invoiceprint_printer *printer, invoiceprint_document *document) {
    CInvoicePrint *object = invoiceprint::Runnable(printer);
    return object != nullptr ? object->PrintSummary(reinterpret_cast<IPrintData *>(document)) : 0;
}

// --- What the printer says ---------------------------------------------------------------------

IP_EXPORT int invoiceprint_set_confirmation(invoiceprint_printer *printer, int mode) {
    return printer != nullptr ? printer->object->SetConfirmMode(mode) : 0;
}

IP_EXPORT int invoiceprint_get_confirmation(invoiceprint_printer *printer) {
    if (printer == nullptr) return INVOICEPRINT_CONFIRM_OFF;
    return printer->object->ConfirmModeSet();
}

IP_EXPORT int invoiceprint_get_job_outcome(invoiceprint_printer *printer) {
    if (printer == nullptr) return INVOICEPRINT_JOB_FAILED;
    return printer->object->LastJobOutcome();
}

IP_EXPORT int invoiceprint_query_status(invoiceprint_printer *printer, invoiceprint_status *status) {
    if (status == nullptr) return 0;
    *status = invoiceprint_status{};
    if (printer == nullptr) return 0;
    invoiceprint::PrinterState state;
    if (printer->object->QueryStatus(&state) != 1) return 0;
    status->online = state.offline ? 0 : 1;
    status->paper_out = state.paperOut ? 1 : 0;
    status->paper_near_end = state.paperNearEnd ? 1 : 0;
    status->cover_open = state.coverOpen ? 1 : 0;
    status->error = state.error ? 1 : 0;
    for (size_t i = 0; i < state.raw.size(); ++i) status->raw[i] = state.raw[i];
    return 1;
}

IP_EXPORT void *invoiceprint_get_object(invoiceprint_printer *printer) {
    return printer != nullptr ? static_cast<IInvoicePrint *>(printer->object) : nullptr;
}

// --- Handlers ----------------------------------------------------------------------------------

IP_EXPORT void invoiceprint_set_operator_message_handler(invoiceprint_operator_message_handler fn, void *user_data) {
    invoiceprint::SetOperatorMessageHandler(fn, user_data, invoiceprint::HandlerText::Gbk);
}

IP_EXPORT void invoiceprint_set_operator_message_handler_utf8(invoiceprint_operator_message_handler fn,
                                                              void *user_data) {
    invoiceprint::SetOperatorMessageHandler(fn, user_data, invoiceprint::HandlerText::Utf8);
}

IP_EXPORT void invoiceprint_set_progress_handler(invoiceprint_progress_handler fn, void *user_data) {
    invoiceprint::SetProgressHandler(fn, user_data);
}
