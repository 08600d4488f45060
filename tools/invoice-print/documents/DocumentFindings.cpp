/*
 * Carries a parsed document into the library's rule object and brings its findings back as the
 * tool's lines. RewriteThroughRules edits the host document in place, so it has to run before
 * ValidateThroughRules for the accepted forms to reach the library document filled there.
 * RelaxBits supplies the mask that the validation takes as relax. The rule object holds the latest
 * result between calls: each check or validation is followed by getters that read it back.
 */
#include "documents/DocumentFindings.h"

#include <string>

#include "invoiceprint/InvoicePrint.h"
#include "invoiceprint/InvoicePrintRules.h"

namespace invoiceprint {
namespace {

int KindNumber(DocumentKind kind) {
    switch (kind) {
    case DocumentKind::Invoice: return InvoicePrintInvoiceDocument;
    case DocumentKind::Check: return InvoicePrintCheckDocument;
    default: return InvoicePrintSummaryDocument;
    }
}

// The option that relaxes a rule of the validation, or null.
const char *RelaxingOption(const std::string &rule) {
    // These five rules pair with the five bits of RelaxBits; a new relaxable rule needs an entry
    // in both. Null leaves the error line without a hint.
    if (rule == "empty") return "--allow-empty";
    if (rule == "no-date") return "--allow-no-date";
    if (rule == "no-fiscal-code") return "--allow-no-fiscal-code";
    if (rule == "no-machine-no") return "--allow-no-machine-no";
    if (rule == "total") return "--allow-total-mismatch";
    return nullptr;
}

// Owns a library document.
class OwnedDocument {
public:
    explicit OwnedDocument(IPrintData *data) : data_(data) {}
    // Runs on the early returns of ValidateThroughRules too; the null test covers a creation that
    // failed.
    ~OwnedDocument() {
        if (data_ != nullptr) data_->Release();
    }
    // A copy would release the same document twice.
    OwnedDocument(const OwnedDocument &) = delete;
    OwnedDocument &operator=(const OwnedDocument &) = delete;
    IPrintData *get() const { return data_; }

private:
    IPrintData *data_;
};

}  // namespace

int RelaxBits(const CommandLine &line) {
    return (line.allowEmpty ? InvoicePrintAllowEmpty : 0) | (line.allowNoDate ? InvoicePrintAllowNoIssueDate : 0) |
           (line.allowNoFiscalCode ? InvoicePrintAllowNoFiscalCode : 0) |
           (line.allowNoMachineNo ? InvoicePrintAllowNoMachineNo : 0) |
           (line.allowTotalMismatch ? InvoicePrintAllowTotalMismatch : 0);
}

void RewriteThroughRules(IInvoicePrintRules *rules, DocumentKind kind, HostDocument *document) {
    const int number = KindNumber(kind);
    const auto rewrite = [&](int row, std::pair<std::string, std::string> &pair) {
        // GetValue hands back the form produced by the CheckValue just before it, so no other
        // check may come between them.
        if (rules->CheckValue(number, row, pair.first.c_str(), pair.second.c_str()) >= 1) pair.second = rules->GetValue();
    };
    for (auto &value : document->values) rewrite(0, value);
    // Row 0 means the document's own values, so rows[0] is passed as row 1.
    for (size_t r = 0; r < document->rows.size(); ++r) {
        for (auto &field : document->rows[r]) rewrite(static_cast<int>(r + 1), field);
    }
}

DocumentVerdict ValidateThroughRules(IInvoicePrintRules *rules, IInvoicePrint *printer, DocumentKind kind,
                                     const HostDocument &document, int relax, const std::string &sourceName,
                                     const std::string &quietRule) {
    DocumentVerdict verdict;
    // A check is validated as invoice data; KindNumber tells the two apart later.
    OwnedDocument data(kind == DocumentKind::Summary ? printer->CreateSummaryData() : printer->CreateInvoiceData());
    if (data.get() == nullptr || !FillPrintData(document, data.get())) {
        verdict.filled = false;
        return verdict;
    }
    // A negative result leaves both lists empty, so callers must test filled before reading no
    // errors as success.
    if (rules->Validate(printer, data.get(), KindNumber(kind), relax) < 0) {
        verdict.filled = false;
        return verdict;
    }
    // A library that refuses rows past what its records hold leaves them out of the document,
    // where its validation cannot count them.
    const size_t held = static_cast<size_t>(data.get()->GetRowCount());
    // With 12 rows given and 10 held, this adds one error naming both numbers, whatever relax
    // says.
    if (held < document.rows.size()) {
        verdict.errors.push_back(sourceName + ": the document has " + std::to_string(document.rows.size()) +
                                 " rows; the library holds " + std::to_string(held) + " and the rest would be dropped");
    }
    for (int i = 0; i < rules->GetFindingCount(); ++i) {
        std::string line = sourceName + ": " + rules->GetFindingReasonUtf8(i);
        // Errors are sorted out first, so quietRule silences a rule's warnings but not its errors.
        if (rules->IsFindingError(i) == 1) {
            const char *option = RelaxingOption(rules->GetFindingRule(i));
            if (option != nullptr) line += std::string("; print it anyway with ") + option;
            verdict.errors.push_back(line);
        } else if (quietRule != rules->GetFindingRule(i)) {
            verdict.warnings.push_back(line);
        }
    }
    return verdict;
}

}  // namespace invoiceprint
