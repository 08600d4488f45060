// The document rules of the C interface (invoiceprint.h): a rules handle is the C++ rules object
// itself, as a document handle is the C++ document.
#include "api/CHandles.h"
#include "api/InvoicePrintRulesObject.h"
#include "platform/Export.h"

// C linkage keeps the plain function names a C caller links to. It also rules out overloads, so
// the UTF-8 forms need names of their own.
#define IP_EXPORT extern "C" INVOICEPRINT_EXPORT

namespace invoiceprint {
namespace {

// Taking both sides as int lets constants declared separately for the two interfaces be compared
// by number, and constexpr lets static_assert do it at build time.
constexpr bool Same(int a, int b) { return a == b; }
// The kind a C caller passes goes to the C++ object untranslated, so a number that differed would
// select another kind with no error at run time. Here it stops the build instead.
static_assert(Same(INVOICEPRINT_INVOICE_DOCUMENT, InvoicePrintInvoiceDocument) &&
                  Same(INVOICEPRINT_CHECK_DOCUMENT, InvoicePrintCheckDocument) &&
                  Same(INVOICEPRINT_SUMMARY_DOCUMENT, InvoicePrintSummaryDocument),
              "the C kinds are the C++ interface's");
// invoiceprint_rules_validate hands its relax argument on as one int, so each bit has to mean the
// same on both sides.
static_assert(Same(INVOICEPRINT_ALLOW_EMPTY, InvoicePrintAllowEmpty) &&
                  Same(INVOICEPRINT_ALLOW_NO_ISSUE_DATE, InvoicePrintAllowNoIssueDate) &&
                  Same(INVOICEPRINT_ALLOW_NO_FISCAL_CODE, InvoicePrintAllowNoFiscalCode) &&
                  Same(INVOICEPRINT_ALLOW_NO_MACHINE_NO, InvoicePrintAllowNoMachineNo) &&
                  Same(INVOICEPRINT_ALLOW_TOTAL_MISMATCH, InvoicePrintAllowTotalMismatch),
              "the C relax bits are the C++ interface's");

// Undoes the cast in invoiceprint_rules_create and looks nothing up, so the handle must come from
// there and still be held.
IInvoicePrintRules *Rules(invoiceprint_rules *rules) { return reinterpret_cast<IInvoicePrintRules *>(rules); }
// Changes the type only: unlike Live in CInterface.cpp, it neither searches the registry nor needs
// the document lock. Null stays null.
IPrintData *Document(invoiceprint_document *document) { return reinterpret_cast<IPrintData *>(document); }
IPrintRow *Row(invoiceprint_row *row) { return reinterpret_cast<IPrintRow *>(row); }

}  // namespace
}  // namespace invoiceprint

using invoiceprint::Rules;

IP_EXPORT invoiceprint_rules *invoiceprint_rules_create(void) {
    // The step through IInvoicePrintRules matters: Rules() casts back to that type, and a base
    // class pointer need not equal the pointer to the whole object. A null from Create stays null.
    return reinterpret_cast<invoiceprint_rules *>(static_cast<IInvoicePrintRules *>(invoiceprint::CInvoicePrintRules::Create()));
}

IP_EXPORT void invoiceprint_rules_release(invoiceprint_rules *rules) {
    if (rules != nullptr) Rules(rules)->Release();
}

// A null rules handle answers -1, not the 0 that the document functions give. The key and value
// are passed on untested.
IP_EXPORT int invoiceprint_rules_check_value(invoiceprint_rules *rules, int kind, int row, const char *key,
                                             const char *value) {
    return rules != nullptr ? Rules(rules)->CheckValue(kind, row, key, value) : -1;
}

// The text is not converted here, as WithGbkPair does for documents; the object has its own UTF-8
// method.
IP_EXPORT int invoiceprint_rules_check_value_utf8(invoiceprint_rules *rules, int kind, int row, const char *key,
                                                  const char *value) {
    return rules != nullptr ? Rules(rules)->CheckValueUtf8(kind, row, key, value) : -1;
}

// A null handle gives an empty text, not a null pointer. Otherwise the pointer is the object's own
// answer, with no copy made here.
IP_EXPORT const char *invoiceprint_rules_value(invoiceprint_rules *rules) {
    return rules != nullptr ? Rules(rules)->GetValue() : "";
}

IP_EXPORT const char *invoiceprint_rules_value_utf8(invoiceprint_rules *rules) {
    return rules != nullptr ? Rules(rules)->GetValueUtf8() : "";
}

IP_EXPORT const char *invoiceprint_rules_reason(invoiceprint_rules *rules) {
    return rules != nullptr ? Rules(rules)->GetReason() : "";
}

IP_EXPORT const char *invoiceprint_rules_reason_utf8(invoiceprint_rules *rules) {
    return rules != nullptr ? Rules(rules)->GetReasonUtf8() : "";
}

// Only the rules handle is tested; a null document reaches the object as null.
IP_EXPORT int invoiceprint_rules_set_value(invoiceprint_rules *rules, invoiceprint_document *document, int kind,
                                           const char *key, const char *value) {
    return rules != nullptr ? Rules(rules)->SetValue(invoiceprint::Document(document), kind, key, value) : -1;
}

IP_EXPORT int invoiceprint_rules_set_value_utf8(invoiceprint_rules *rules, invoiceprint_document *document, int kind,
                                                const char *key, const char *value) {
    return rules != nullptr ? Rules(rules)->SetValueUtf8(invoiceprint::Document(document), kind, key, value) : -1;
}

// The row number comes before the kind here, but after it in invoiceprint_rules_check_value. Both
// are int, so the compiler accepts them swapped.
IP_EXPORT int invoiceprint_rules_set_row_value(invoiceprint_rules *rules, invoiceprint_row *row, int row_number,
                                               int kind, const char *key, const char *value) {
    return rules != nullptr ? Rules(rules)->SetRowValue(invoiceprint::Row(row), row_number, kind, key, value) : -1;
}

IP_EXPORT int invoiceprint_rules_set_row_value_utf8(invoiceprint_rules *rules, invoiceprint_row *row, int row_number,
                                                    int kind, const char *key, const char *value) {
    return rules != nullptr ? Rules(rules)->SetRowValueUtf8(invoiceprint::Row(row), row_number, kind, key, value) : -1;
}

IP_EXPORT int invoiceprint_rules_validate(invoiceprint_rules *rules, invoiceprint_printer *printer,
                                          invoiceprint_document *document, int kind, int relax) {
    if (rules == nullptr) return -1;
    // A printer handle is a wrapper around its object, so it has to be unwrapped by PrinterObject;
    // a cast like the document's would take the wrapper itself for the object. A null printer is
    // passed on as null.
    return Rules(rules)->Validate(invoiceprint::PrinterObject(printer), invoiceprint::Document(document), kind, relax);
}

// With a null handle the count is 0, so a loop over the findings does not run.
IP_EXPORT int invoiceprint_rules_finding_count(invoiceprint_rules *rules) {
    return rules != nullptr ? Rules(rules)->GetFindingCount() : 0;
}

// The null answer is 0 because -1 would count as true in a C condition. The index goes to the
// object as given, here and in the functions below.
IP_EXPORT int invoiceprint_rules_finding_is_error(invoiceprint_rules *rules, int index) {
    return rules != nullptr ? Rules(rules)->IsFindingError(index) : 0;
}

IP_EXPORT int invoiceprint_rules_finding_row(invoiceprint_rules *rules, int index) {
    return rules != nullptr ? Rules(rules)->GetFindingRow(index) : -1;
}

// The rule has this one form only, while the key and the reason each have a UTF-8 twin.
IP_EXPORT const char *invoiceprint_rules_finding_rule(invoiceprint_rules *rules, int index) {
    return rules != nullptr ? Rules(rules)->GetFindingRule(index) : "";
}

IP_EXPORT const char *invoiceprint_rules_finding_key(invoiceprint_rules *rules, int index) {
    return rules != nullptr ? Rules(rules)->GetFindingKey(index) : "";
}

IP_EXPORT const char *invoiceprint_rules_finding_key_utf8(invoiceprint_rules *rules, int index) {
    return rules != nullptr ? Rules(rules)->GetFindingKeyUtf8(index) : "";
}

IP_EXPORT const char *invoiceprint_rules_finding_reason(invoiceprint_rules *rules, int index) {
    return rules != nullptr ? Rules(rules)->GetFindingReason(index) : "";
}

IP_EXPORT const char *invoiceprint_rules_finding_reason_utf8(invoiceprint_rules *rules, int index) {
    return rules != nullptr ? Rules(rules)->GetFindingReasonUtf8(index) : "";
}
