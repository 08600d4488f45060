/*
 * Judges a host's values and documents and keeps the outcome in members, so that the getters can
 * hand out plain pointers. A check or set call runs the value through its rule in Judge, which
 * fills the value and reason texts; a set call then stores the ruled form, not the host's text, in
 * the live document or row. Validate fills a separate list of findings, read by index. No lock
 * guards these members, so one object serves one thread at a time, and a text must be read before
 * the next call that replaces it.
 */
#include "api/InvoicePrintRulesObject.h"

#include <mutex>
#include <new>
#include <shared_mutex>

#include "api/InvoicePrintObject.h"
#include "data/DocumentRegistry.h"
#include "data/DocumentRules.h"
#include "data/PrintData.h"
#include "data/PrintRow.h"
#include "platform/Export.h"
#include "platform/TextEncoding.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {
namespace {

// Takes both sides as int, so that constants of different enum types compare without a cast at
// each use.
constexpr bool Same(int a, int b) { return a == b; }
// Validate hands the host's relax bits on unconverted, so a bit that differed would relax the
// wrong rule.
static_assert(Same(InvoicePrintAllowEmpty, kAllowEmpty) &&
                  Same(InvoicePrintAllowNoIssueDate, kAllowNoIssueDate) &&
                  Same(InvoicePrintAllowNoFiscalCode, kAllowNoFiscalCode) &&
                  Same(InvoicePrintAllowNoMachineNo, kAllowNoMachineNo) &&
                  Same(InvoicePrintAllowTotalMismatch, kAllowTotalMismatch),
              "the interface's relax bits are the validation's");
// A host's kind is cast straight to RuledDocument, which is right only while the numbers agree.
static_assert(Same(InvoicePrintInvoiceDocument, static_cast<int>(RuledDocument::Invoice)) &&
                  Same(InvoicePrintCheckDocument, static_cast<int>(RuledDocument::Check)) &&
                  Same(InvoicePrintSummaryDocument, static_cast<int>(RuledDocument::Summary)),
              "the interface's kinds are the rules'");

// Must pass before a kind is cast to RuledDocument; a new kind needs this bound raised.
bool KnownKind(int kind) { return kind >= 0 && kind <= 2; }

std::string Gbk(const std::string &utf8) {
    std::string gbk;
    Utf8ToGbk(utf8.c_str(), &gbk);  // the library's own reasons are ASCII and the host's GBK texts
    return gbk;
}

}  // namespace

CInvoicePrintRules *CInvoicePrintRules::Create() noexcept { return new (std::nothrow) CInvoicePrintRules(); }

// The texts handed out live in this object, so pointers from its getters end here too.
void CInvoicePrintRules::Release() { delete this; }

// Clears the four texts first, so bad input leaves them empty instead of showing the last value's.
// Row 0 stands for the document's own values, 1 and up for its items.
int CInvoicePrintRules::Judge(int kind, int row, const char *key, const char *value) {
    value_.clear();
    valueUtf8_.clear();
    reason_.clear();
    reasonGbk_.clear();
    if (key == nullptr || value == nullptr || !KnownKind(kind) || row < 0) return -1;
    const ValueVerdict verdict = ApplyValueRule(static_cast<RuledDocument>(kind), row, key, value);
    value_ = verdict.value;
    valueUtf8_ = GbkToUtf8(value_.c_str());
    reason_ = verdict.reason;
    reasonGbk_ = Gbk(reason_);
    return static_cast<int>(verdict.outcome);
}

int CInvoicePrintRules::JudgeUtf8(int kind, int row, const char *key, const char *value, std::string *gbkKey) {
    std::string gbkValue;
    // Bad input goes to Judge before any conversion: it clears the texts and answers -1.
    if (key == nullptr || value == nullptr || !KnownKind(kind) || row < 0) return Judge(kind, row, key, value);
    if (!Utf8ToGbk(key, gbkKey) || !Utf8ToGbk(value, &gbkValue)) {
        // Called to reset the kept texts; its verdict on the empty pair is dropped and replaced
        // below.
        Judge(kind, row, "", "");
        value_.clear();
        valueUtf8_.clear();
        reason_ = "the key or the value is not UTF-8 that GBK can hold, so it cannot be stored";
        // The sentence is plain ASCII, so the same bytes serve as GBK and as UTF-8.
        reasonGbk_ = reason_;
        return 0;
    }
    return Judge(kind, row, gbkKey->c_str(), gbkValue.c_str());
}

int CInvoicePrintRules::CheckValue(int kind, int row, const char *key, const char *value) {
    return GuardHostCall(-1, [&] { return Judge(kind, row, key, value); });
}

int CInvoicePrintRules::CheckValueUtf8(int kind, int row, const char *key, const char *value) {
    return GuardHostCall(-1, [&] { return JudgeUtf8(kind, row, key, value, &key_); });
}

// These four point into member strings: the next check or set call replaces them, while Validate
// leaves them alone.
const char *CInvoicePrintRules::GetValue() { return value_.c_str(); }
const char *CInvoicePrintRules::GetValueUtf8() { return valueUtf8_.c_str(); }
const char *CInvoicePrintRules::GetReason() { return reasonGbk_.c_str(); }
const char *CInvoicePrintRules::GetReasonUtf8() { return reason_.c_str(); }

int CInvoicePrintRules::SetValue(IPrintData *document, int kind, const char *key, const char *value) {
    return GuardHostCall(-1, [&] {
        // Held from the lookup to the store, so the document found is still the live one when it
        // is written.
        const auto hold = LockDocuments();
        CPrintData *doc = FindLiveDocument(document);
        // Judged before the document is tested, so that the texts speak of this value even when
        // the answer is -1.
        const int verdict = Judge(kind, 0, key, value);
        if (doc == nullptr) return -1;
        // A refused value (0) is not stored. A warned one (2) is, and the 2 is passed on to the
        // host.
        if (verdict <= 0) return verdict;
        return doc->SetValue(key, value_.c_str()) == 1 ? verdict : -1;
    });
}

int CInvoicePrintRules::SetValueUtf8(IPrintData *document, int kind, const char *key, const char *value) {
    return GuardHostCall(-1, [&] {
        const auto hold = LockDocuments();
        CPrintData *doc = FindLiveDocument(document);
        const int verdict = JudgeUtf8(kind, 0, key, value, &key_);
        if (doc == nullptr) return -1;
        if (verdict <= 0) return verdict;
        // Stores under key_, the GBK form that JudgeUtf8 left there, since documents are keyed in
        // GBK.
        return doc->SetValue(key_.c_str(), value_.c_str()) == 1 ? verdict : -1;
    });
}

int CInvoicePrintRules::SetRowValue(IPrintRow *row, int rowNumber, int kind, const char *key, const char *value) {
    return GuardHostCall(-1, [&] {
        // Needs nothing from the row, so it runs before the document lock is taken. The host gives
        // rowNumber, which serves the rule and does not pick the row to write.
        const int verdict = Judge(kind, rowNumber, key, value);
        const auto hold = LockDocuments();
        CPrintRow *live = FindLiveRow(row);  // a row added already, or gone with its document, is refused
        // Judge takes row 0 as the document itself, so a row number below 1 has to be turned away
        // here.
        if (live == nullptr || rowNumber < 1) return -1;
        if (verdict <= 0) return verdict;
        live->SetValue(key, value_.c_str());
        return verdict;
    });
}

int CInvoicePrintRules::SetRowValueUtf8(IPrintRow *row, int rowNumber, int kind, const char *key, const char *value) {
    return GuardHostCall(-1, [&] {
        const int verdict = JudgeUtf8(kind, rowNumber, key, value, &key_);
        const auto hold = LockDocuments();
        CPrintRow *live = FindLiveRow(row);
        if (live == nullptr || rowNumber < 1) return -1;
        if (verdict <= 0) return verdict;
        live->SetValue(key_.c_str(), value_.c_str());
        return verdict;
    });
}

// Returns the number of errors; warnings are kept but not counted. Two errors and a warning return
// 2 with three findings to read. On -1 for bad input or a document that is not live the list is
// empty.
int CInvoicePrintRules::Validate(IInvoicePrint *printer, IPrintData *document, int kind, int relax) {
    return GuardHostCall(-1, [&] {
        findings_.clear();
        if (printer == nullptr || !KnownKind(kind) || relax < 0 || static_cast<unsigned>(relax) > kAllRelaxedRules)
            return -1;
        // The printer's own lock comes before the template's, so its answer is asked first. Then
        // the template is read as a print reads it (a load waits), and the document under the
        // document lock, the innermost.
        const bool loaded = printer->ExecuteCommand(InvoicePrintIsTemplateLoaded, 0, 0) == 1;
        // Stays locked until the findings are built, because ValidateDocument reads the shared
        // configuration through a pointer, not from a copy.
        const std::shared_lock<CReadWriteLock> reading(TemplateLock());
        const auto hold = LockDocuments();
        const CPrintData *doc = FindLiveDocument(document);
        if (doc == nullptr) return -1;
        int errors = 0;
        for (DocumentFinding &finding :
             ValidateDocument(*doc, static_cast<RuledDocument>(kind), loaded ? &TheTemplate() : nullptr,
                              static_cast<unsigned>(relax))) {
            errors += finding.error ? 1 : 0;
            // The key comes in GBK and the reason in UTF-8, so each gets its other form here. The
            // finding is copied, not moved, because its key and reason are still read in the same
            // initializer.
            Finding kept{finding, GbkToUtf8(finding.key.c_str()), Gbk(finding.reason)};
            findings_.push_back(std::move(kept));
        }
        return errors;
    });
}

// Null outside the list. The sign is tested first, since a negative index cast to size_t would
// turn into a huge one.
const CInvoicePrintRules::Finding *CInvoicePrintRules::At(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= findings_.size()) return nullptr;
    return &findings_[static_cast<size_t>(index)];
}

int CInvoicePrintRules::GetFindingCount() { return static_cast<int>(findings_.size()); }

int CInvoicePrintRules::IsFindingError(int index) {
    const Finding *f = At(index);
    return f != nullptr ? (f->finding.error ? 1 : 0) : 0;
}

int CInvoicePrintRules::GetFindingRow(int index) {
    const Finding *f = At(index);
    // -1 marks a bad index, since 0 is a real answer: a finding on the document as a whole.
    return f != nullptr ? f->finding.row : -1;
}

const char *CInvoicePrintRules::GetFindingRule(int index) {
    const Finding *f = At(index);
    return f != nullptr ? f->finding.rule.c_str() : "";
}

const char *CInvoicePrintRules::GetFindingKey(int index) {
    const Finding *f = At(index);
    return f != nullptr ? f->finding.key.c_str() : "";
}

const char *CInvoicePrintRules::GetFindingKeyUtf8(int index) {
    const Finding *f = At(index);
    return f != nullptr ? f->keyUtf8.c_str() : "";
}

const char *CInvoicePrintRules::GetFindingReason(int index) {
    const Finding *f = At(index);
    return f != nullptr ? f->reasonGbk.c_str() : "";
}

const char *CInvoicePrintRules::GetFindingReasonUtf8(int index) {
    const Finding *f = At(index);
    return f != nullptr ? f->finding.reason.c_str() : "";
}

}  // namespace invoiceprint

// The caller owns the object and gives it back through Release.
extern "C" INVOICEPRINT_EXPORT IInvoicePrintRules *CreateInvoicePrintRules(void) {
    return invoiceprint::CInvoicePrintRules::Create();
}
