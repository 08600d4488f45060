/*
 * Finds what would go wrong with a document before it is printed, without touching a device.
 * ValidateDocument first puts the stored values through their rules and remembers the keys that
 * passed as usable; the later checks lean on that list, so that a refused value does not cause a
 * second, misleading finding. Then the document is judged as a whole: totals, required values and
 * ranges. With a template at hand, an invoice or check document is also packed into a record and
 * laid out on scratch pages, to compare what would be printed with what was meant.
 */
#include "check/DocumentValidation.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "check/InvoiceCheck.h"
#include "common/GbkLiterals.h"
#include "data/CheckItemTable.h"
#include "data/DocumentReaders.h"
#include "data/InvoiceData.h"
#include "data/PrintData.h"
#include "data/RecordPacking.h"
#include "layout/InvoiceElements.h"
#include "layout/NumberText.h"
#include "layout/PageModel.h"
#include "platform/TextEncoding.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {
namespace {

// Keys, values and template names are GBK here, while the reasons are built in UTF-8, so GBK text
// passes through this before it joins a reason.
std::string Utf8(const std::string &gbk) { return GbkToUtf8(gbk.c_str()); }

std::string Quoted(const std::string &gbk) { return "\"" + Utf8(gbk) + "\""; }

// Gathers findings in the order they are made. Add takes the severity as given; Refuse lets the
// host's relax bits lower it.
class CFindings {
public:
    explicit CFindings(unsigned relax) : relax_(relax) {}

    void Add(bool error, int row, const std::string &key, const std::string &rule, const std::string &reason) {
        findings_.push_back(DocumentFinding{error, row, key, rule, reason});
    }

    // An error unless the host relaxed its rule (then a warning).
    void Refuse(unsigned relaxedBy, int row, const std::string &key, const std::string &rule, const std::string &reason) {
        // With kAllowEmpty set in relax_, an "empty" finding becomes a warning while a "total" one
        // stays an error, as its own bit is not set.
        Add((relax_ & relaxedBy) == 0, row, key, rule, reason);
    }

    // Moves the list out, so it has to be the last call on the object.
    std::vector<DocumentFinding> Take() { return std::move(findings_); }

private:
    unsigned relax_;
    std::vector<DocumentFinding> findings_;
};

// One value or row field through its rule: true when it is stored in the form the readers take,
// so what the record holds of it is what the host meant.
bool CheckValue(CFindings &findings, RuledDocument kind, int row, const std::string &key, const std::string &value) {
    const ValueVerdict verdict = ApplyValueRule(kind, row, key, value);
    if (verdict.outcome == ValueOutcome::Refused) {
        findings.Add(true, row, key, verdict.rule, verdict.reason);
        return false;
    }
    // The rule accepts the value, but in another form than the one stored, so it was not set
    // through the rules. That is an error even if the verdict was a mere warning, and the key
    // stays out of the usable ones.
    if (verdict.value != value) {
        findings.Add(true, row, key, "form",
                     MemberName(row, key) + ": " + Quoted(value) + " is stored as written, which the record reads "
                         "otherwise: store " + Quoted(verdict.value) + " (set the value through the rules)");
        return false;
    }
    // A warned value still counts as usable, since it is stored in the form the readers take.
    if (verdict.outcome == ValueOutcome::Warned) findings.Add(false, row, key, verdict.rule, verdict.reason);
    return true;
}

// --- What the page prints ----------------------------------------------------------------------

struct FitCheck {
    const char *key;      // GBK
    int kind;             // ElementKind
    const char *section;  // the template's section, GBK
    bool identity;        // a value that makes the tax invoice: cutting it is an error
};

// The single values compared with the page, in the order their findings appear. The item rows are
// not covered by this table.
const FitCheck kFitChecks[] = {
    {gbk::kKeyInvoiceNo, ElementInvoiceNo, gbk::kSecInvoiceNo, true},
    {gbk::kKeyMachineNo, ElementMachineNo, gbk::kSecMachineNo, true},
    {gbk::kKeyPayeeName, ElementPayee, gbk::kSecPayee, false},
    {gbk::kKeyTaxNo, ElementTaxNo, gbk::kSecTaxNo, false},
    {gbk::kKeyIssueDate, ElementIssueDate, gbk::kSecIssueDate, true},
    {gbk::kKeyIssuer, ElementCashier, gbk::kSecCashier, false},
    {gbk::kKeyPayerName, ElementPayer, gbk::kSecPayer, false},
    {gbk::kKeyTotal, ElementTotalFigures, gbk::kSecTotalFigures, true},
    {gbk::kKeyFiscalCode, ElementFiscalCode, gbk::kSecFiscalCode, true},
};

// Layout pads with blanks, so both sides of the comparison are stripped of them. This cannot split
// a character: the second byte of a GBK pair is 0x40 or above, never a space.
std::string WithoutSpaces(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c != ' ') out += c;
    }
    return out;
}

template <size_t N>
std::string FieldText(const char (&field)[N]) {
    // A field filled to its last byte has no terminating zero, so the array's size bounds the
    // read.
    return std::string(field, strnlen(field, N));
}

const TemplateElement &ElementOf(const PrintTemplate &config, int kind) {
    return config.invoice.elements[InvoiceElementIndex(kind)];
}

// The caption the layout puts in front of the element's value when captions are on.
std::string CaptionText(int kind, const TemplateElement &element) {
    // Three of the captions are fixed texts, not the template's own, so a changed caption there
    // has no effect on the comparison.
    switch (kind) {
    case ElementMachineNo: return gbk::kTxtMachineNoCaption;
    case ElementPayee: return gbk::kTxtPayeeCaption;
    case ElementPayer: return gbk::kTxtPayerCaption;
    case ElementIssueDate: {
        // The date's caption loses its letters (and, like every caption here, its spaces).
        std::string kept;
        const std::string caption = FieldText(element.caption);
        for (size_t i = 0; i < caption.size(); ++i) {
            const unsigned char b = static_cast<unsigned char>(caption[i]);
            // The second byte of a GBK character may look like a letter, such as 0x41 for 'A', so
            // the pair is kept whole, unexamined. The i++ here and the loop's own step together
            // pass over both bytes.
            if (b > 0x80 && i + 1 < caption.size()) {
                kept += caption.substr(i++, 2);
                continue;
            }
            if (!((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))) kept += caption[i];
        }
        return kept;
    }
    default: return FieldText(element.caption);
    }
}

// What the element is to print of the record, formatted as the layout formats it.
std::string ValueText(const PrintTemplate &config, int kind, const InvoiceRecord &record) {
    // Gives the uncut text that the printed one is compared with. It must keep to the layout's
    // formats: a difference in format alone would be reported as a value that does not fit.
    NumberText text;
    switch (kind) {
    case ElementInvoiceNo: {
        int32_t number;
        // Copied out by offset instead of read as an int, so the field's alignment in the record
        // does not matter. The total below is read the same way.
        std::memcpy(&number, reinterpret_cast<const char *>(&record) + offsetof(InvoiceRecord, InvoiceNo), sizeof number);
        FormatInvoiceNo(number, text);
        return text.Text();
    }
    case ElementMachineNo: {
        uint8_t machineNo[8];
        std::memcpy(machineNo, record.MachineNo, sizeof machineNo);
        FormatMachineNo(machineNo, text);
        return text.Text();
    }
    case ElementPayee: return FieldText(record.PayeeName);
    case ElementTaxNo: return FieldText(record.TaxNo);
    case ElementIssueDate: {
        IssueDateBcd date;
        std::memcpy(date, record.IssueDate, sizeof date);
        // The template decides whether the time is printed, so the expected text has to follow the
        // same switch.
        FormatIssueDate(PrintedIssueDate(date), config.invoice.printIssueTime != 0, text);
        return text.Text();
    }
    case ElementCashier: return FieldText(record.Issuer);
    case ElementPayer: return FieldText(record.PayerName);
    case ElementTotalFigures: {
        int32_t fen;
        std::memcpy(&fen, reinterpret_cast<const char *>(&record) + offsetof(InvoiceRecord, TotalFen), sizeof fen);
        FormatTotalFigures(fen, record.InvoiceKind == 2, text);
        return text.Text();
    }
    case ElementFiscalCode: {
        uint8_t code[8];
        std::memcpy(code, record.FiscalCode, sizeof code);
        FormatFiscalCode(code, text);
        return text.Text();
    }
    default: return std::string();
    }
}

// The bytes other than blanks that one element puts on a page of its own, or false when it does
// not lay out at all (the print then fails and says so itself).
bool LaidOut(const PrintTemplate &config, int kind, const InvoiceRecord &record, std::string *printed) {
    // A new buffer for each element, so that no other element's text can mix with the one under
    // test.
    std::vector<uint8_t> buffer(kCheckBufferSize);
    PageRows rows;
    int rowCount = 0, used = 0;
    if (InitPageBuffer(config, buffer.data(), static_cast<int>(buffer.size()), rows, rowCount, used) < 0) return false;
    LayoutState state;
    if (LayoutInvoiceElement(config, rows, rowCount, state, kind, record) < 0) return false;
    printed->clear();
    // Rows count from 1. Their texts are joined in order, so a value wrapped as "AB" on one row
    // and "CD" on the next reads "ABCD" and is not taken for a cut one.
    for (int r = 1; r <= rowCount; ++r) {
        const TextRow row = rows.Row(r);
        if (row.bytes == nullptr) continue;
        *printed += WithoutSpaces(std::string(reinterpret_cast<const char *>(row.bytes), static_cast<size_t>(row.size)));
    }
    return true;
}

// Names the section with its column and width, the settings a host would look at to make room for
// the value.
std::string ElementName(const PrintTemplate &config, const FitCheck &check) {
    const TemplateElement &element = ElementOf(config, check.kind);
    return "[" + Utf8(check.section) + "] of the template (" + Utf8(gbk::kTplCol) + " = " +
           std::to_string(element.col) + ", " + Utf8(gbk::kTplWidth) + " = " + std::to_string(element.width) +
           ", a line of " + std::to_string(config.invoice.lineWidth) + " bytes)";
}

// Packs the document into a record, lays out one element at a time and reports each value whose
// printed text differs from the full one. For a check document, invoice is false and the findings
// are warnings.
void CheckFit(CFindings &findings, const PrintTemplate &config, const CPrintData &document, const std::vector<std::string> &usable, bool invoice) {
    CInvoiceData holder;
    ReadInvoiceData(document, holder);
    InvoiceRecord record;
    // Zeroed first, so that a byte the packing leaves alone does not hold stray memory.
    std::memset(&record, 0, sizeof record);
    PackInvoiceRecord(record, holder);
    // Captions stand on an electronic stub and wherever the template prints them.
    record.CopyKind = record.CopyKind == 2 ? 2 : 1;
    for (const FitCheck &check : kFitChecks) {
        bool given = false;
        for (const std::string &key : usable) given = given || key == check.key;
        // A missing or refused value is not laid out: there is nothing sound to compare, and a
        // refusal has its own finding already.
        if (!given) continue;
        const bool error = invoice && check.identity;
        const std::string member = MemberName(0, check.key);
        // The 12 printed digits take six of the eight bytes, two digits a byte, so a nonzero byte
        // 0 or 1 means a longer number: 1234567890123456 prints as 567890123456. This is tested
        // apart from the layout because ValueText shortens the number too, and the comparison
        // below would see no difference.
        if (check.kind == ElementMachineNo && (record.MachineNo[0] != 0 || record.MachineNo[1] != 0)) {
            findings.Add(error, 0, check.key, "fit",
                         member + " " + Quoted(document.GetValue(check.key)) + " does not fit the form, which prints "
                             "the last 12 digits of the machine number: " + Quoted(ValueText(config, check.kind, record)));
            continue;
        }
        const TemplateElement &element = ElementOf(config, check.kind);
        if (element.col == 0 && element.row == 0) continue;  // not printed at all, by design
        const std::string value = ValueText(config, check.kind, record);
        // Stripped like the printed text, or a caption with a space in it would not be recognised
        // at its start.
        const std::string caption = CaptionsOn(config, record) ? WithoutSpaces(CaptionText(check.kind, element)) : std::string();
        std::string printed;
        if (!LaidOut(config, check.kind, record, &printed)) continue;
        // The caption is taken off only when it stands there whole: "No:123" leaves "123". If the
        // caption itself was cut, nothing is removed and the difference is reported below.
        std::string part = printed.compare(0, caption.size(), caption) == 0 ? printed.substr(caption.size()) : printed;
        // An electronic stub's number carries the stub's mark after it.
        const std::string stub = gbk::kTxtElectronicStub;
        // The size is tested first, since the unsigned subtraction would wrap round on a text
        // shorter than the mark.
        if (check.kind == ElementInvoiceNo && part.size() >= stub.size() &&
            part.compare(part.size() - stub.size(), stub.size(), stub) == 0) {
            part.erase(part.size() - stub.size());
        }
        // A value "ACME LTD" printed as "ACME L" compares "ACMEL" with "ACMELTD" and is reported;
        // one that lost nothing but blanks passes.
        if (part == WithoutSpaces(value)) continue;
        findings.Add(error, 0, check.key, "fit",
                     member + " " + Quoted(value) + " does not fit " + ElementName(config, check) + ", so " + Quoted(part) +
                         " is printed");
    }
}

// --- The invoice as a whole --------------------------------------------------------------------

bool Has(const std::vector<std::string> &keys, const char *key) {
    for (const std::string &k : keys) {
        if (k == key) return true;
    }
    return false;
}

// Looks at what no single value's rule can see: whether the invoice has items, a number and its
// required values, and whether the total agrees with the items.
void CheckInvoiceWhole(CFindings &findings, const CPrintData &document, const std::vector<std::string> &usable,
                       bool rowAmountsUsable) {
    const int rows = document.CountRows();
    if (rows == 0) findings.Refuse(kAllowEmpty, 0, std::string(), "empty", "the invoice has no items (\"rows\")");
    // Shares kAllowEmpty with the missing items, so one bit relaxes both.
    if (document.GetValue(gbk::kKeyInvoiceNo) == nullptr) {
        findings.Refuse(kAllowEmpty, 0, gbk::kKeyInvoiceNo, "empty",
                        "the invoice has no number (" + MemberName(0, gbk::kKeyInvoiceNo) + ")");
    }
    // Each entry has its own relax bit, and printsAs tells the host what the page would show in
    // place of the missing value.
    const struct {
        const char *key;
        unsigned relax;
        const char *rule;
        const char *printsAs;
    } required[] = {
        {gbk::kKeyIssueDate, kAllowNoIssueDate, "no-date", "2000/00/00 00:00"},
        {gbk::kKeyFiscalCode, kAllowNoFiscalCode, "no-fiscal-code", "0000 0000 0000 0000 0000"},
        {gbk::kKeyMachineNo, kAllowNoMachineNo, "no-machine-no", "000000000000"},
    };
    for (const auto &r : required) {
        // Only an absent value is reported here; one that is present but refused has its finding
        // from CheckValue.
        if (document.GetValue(r.key) != nullptr) continue;
        findings.Refuse(r.relax, 0, r.key, r.rule,
                        "the invoice has no " + MemberName(0, r.key) + ": it would print as " + r.printsAs);
    }
    // The total in figures and in words is what the buyer pays: it must be the items' sum.
    if (rows == 0 || !rowAmountsUsable) return;
    // Reached only when no row's amount was refused, so the sum can be relied on. It is kept in
    // whole fen: 0.10 and 0.20 add up to exactly 30, with no rounding. A row without an amount
    // adds nothing.
    uint64_t sum = 0;
    for (int r = 0; r < rows; ++r) {
        uint64_t fen = 0;
        const char *amount = document.FindRowValue(r, gbk::kKeyItemAmount);
        if (amount != nullptr && ReadStrictAmount(amount, &fen)) sum += fen;
    }
    const char *total = document.GetValue(gbk::kKeyTotal);
    if (total == nullptr) {
        // With a sum of 0 a missing total is no fault, since the 0.00 it prints is right.
        if (sum != 0) {
            findings.Refuse(kAllowTotalMismatch, 0, gbk::kKeyTotal, "total",
                            "the invoice has no " + MemberName(0, gbk::kKeyTotal) + " but the items add up to " +
                                FenText(sum) + ": it would print as 0.00");
        }
        return;
    }
    uint64_t given = 0;
    // A total refused by its rule is already reported, so it is not compared a second time.
    if (!Has(usable, gbk::kKeyTotal) || !ReadStrictAmount(total, &given) || given == sum) return;
    findings.Refuse(kAllowTotalMismatch, 0, gbk::kKeyTotal, "total",
                    MemberName(0, gbk::kKeyTotal) + " " + Quoted(total) + " is not the sum of the items, " +
                        FenText(sum));
}

// --- The summary report ------------------------------------------------------------------------

uint64_t Number(const CPrintData &document, const char *key) {
    // Reads the leading digits and stops at the first other character: "12A" gives 12. A missing
    // value gives 0, the same as a stored "0", so callers that need to tell them apart ask the
    // document.
    const char *text = document.GetValue(key);
    uint64_t value = 0;
    for (const char *p = text != nullptr ? text : ""; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
    return value;
}

// Missing and unreadable amounts both give 0, which the caller takes as no amount to check.
uint64_t Fen(const CPrintData &document, const char *key) {
    uint64_t fen = 0;
    const char *text = document.GetValue(key);
    return text != nullptr && ReadStrictAmount(text, &fen) ? fen : 0;
}

// The summary's counterpart to CheckInvoiceWhole: at least one count, no amount without invoices,
// no reversed range, and both ends of the period present.
void CheckSummaryWhole(CFindings &findings, const CPrintData &document, const std::vector<std::string> &usable) {
    const uint64_t normal = Number(document, gbk::kKeyNormalCount), refund = Number(document, gbk::kKeyRefundCount),
                   voided = Number(document, gbk::kKeyVoidCount);
    if (normal == 0 && refund == 0 && voided == 0) {
        // The key is left empty because the finding belongs to three counts together, not to one
        // value.
        findings.Refuse(kAllowEmpty, 0, std::string(), "empty",
                        "the summary report counts no invoices (" + MemberName(0, gbk::kKeyNormalCount) + ", " +
                            MemberName(0, gbk::kKeyRefundCount) + " and " + MemberName(0, gbk::kKeyVoidCount) +
                            " are 0 or missing)");
    }
    const struct {
        const char *amount;
        const char *count;
        uint64_t counted;
    } pairs[] = {{gbk::kKeyNormalAmount, gbk::kKeyNormalCount, normal}, {gbk::kKeyRefundAmount, gbk::kKeyRefundCount, refund}};
    for (const auto &p : pairs) {
        const uint64_t fen = Fen(document, p.amount);
        // A refused count may read as 0 without meaning it, so it is not held against the amount.
        // A count that is missing altogether does stand for 0.
        const bool countRefused = document.GetValue(p.count) != nullptr && !Has(usable, p.count);
        // An amount of 5.00 with no count is reported; an amount of 0 is not, nor one whose own
        // value was refused. No relax bit lowers this finding.
        if (fen == 0 || p.counted != 0 || countRefused || !Has(usable, p.amount)) continue;
        findings.Add(true, 0, p.amount, "range",
                     MemberName(0, p.amount) + " is " + FenText(fen) + " but " + MemberName(0, p.count) +
                         " counts no invoices");
    }
    const struct {
        const char *first;
        const char *last;
    } ranges[] = {{gbk::kKeyPeriodStart, gbk::kKeyPeriodEnd}, {gbk::kKeyFirstInvoiceNo, gbk::kKeyLastInvoiceNo}};
    for (const auto &r : ranges) {
        // Needs both ends in usable form; comparing one good end with a missing one, read as 0,
        // would look like a reversed range.
        if (!Has(usable, r.first) || !Has(usable, r.last)) continue;
        const uint64_t first = Number(document, r.first), last = Number(document, r.last);
        // Equal ends are a range of one: 100 to 100 passes, 120 to 100 is reported.
        if (first <= last) continue;
        findings.Add(true, 0, r.first, "range",
                     MemberName(0, r.first) + " " + Quoted(document.GetValue(r.first)) + " comes after " +
                         MemberName(0, r.last) + " " + Quoted(document.GetValue(r.last)) + ": the range is reversed");
    }
    // Relaxed by the same bit as an invoice's missing issue date.
    for (const char *key : {gbk::kKeyPeriodStart, gbk::kKeyPeriodEnd}) {
        if (document.GetValue(key) != nullptr) continue;
        findings.Refuse(kAllowNoIssueDate, 0, key, "no-date",
                        "the summary report has no " + MemberName(0, key) + ": it would print as 00000000");
    }
}

}  // namespace

// A null config means that no template is loaded. The document and the template are read in place,
// so the caller must keep both from changing until this returns, as Validate does with its locks.
std::vector<DocumentFinding> ValidateDocument(const CPrintData &document, RuledDocument kind,
                                              const PrintTemplate *config, unsigned relax) {
    CFindings findings(relax);
    std::vector<std::string> usable;  // values stored in the form their rule accepts
    // Goes by the keys that have a rule for this kind, so a value stored under another key is not
    // looked at.
    for (const std::string &key : RuledKeys(kind, false)) {
        const char *value = document.GetValue(key.c_str());
        if (value != nullptr && CheckValue(findings, kind, 0, key, value)) usable.push_back(key);
    }
    const int rows = document.CountRows();
    bool rowAmountsUsable = true;
    // A summary's rows are not read at all. Findings number rows from 1, hence r + 1, because row
    // 0 means the document itself.
    for (int r = 0; r < rows && kind != RuledDocument::Summary; ++r) {
        for (const std::string &key : RuledKeys(kind, true)) {
            const char *value = document.FindRowValue(r, key.c_str());
            // Of the row values only the amount matters later: one refused amount makes the sum of
            // the items meaningless, so the check of the total is left out.
            if (value != nullptr && !CheckValue(findings, kind, r + 1, key, value) && key == gbk::kKeyItemAmount) {
                rowAmountsUsable = false;
            }
        }
    }
    // Exactly kMaxItems rows still pass. Going over is an error no relax bit lowers, because items
    // would be lost.
    if (kind != RuledDocument::Summary && rows > kMaxItems) {
        findings.Add(true, 0, std::string(), "rows",
                     "the document has " + std::to_string(rows) + " rows; the records hold " +
                         std::to_string(kMaxItems) + " items and the rest would be dropped");
    }
    // Ends here for a summary: the fit table below describes elements of the invoice page.
    if (kind == RuledDocument::Summary) {
        CheckSummaryWhole(findings, document, usable);
        return findings.Take();
    }
    if (kind == RuledDocument::Invoice) CheckInvoiceWhole(findings, document, usable, rowAmountsUsable);
    if (config == nullptr) {
        if (kind != RuledDocument::Invoice) return findings.Take();  // a check prints nothing
        // A warning and not an error, so an invoice can be validated before a template is loaded
        // and still come back with no errors.
        findings.Add(false, 0, std::string(), "template",
                     "no print template is loaded, so what the page prints of each value is not checked");
    } else {
        CheckFit(findings, *config, document, usable, kind == RuledDocument::Invoice);
    }
    return findings.Take();
}

}  // namespace invoiceprint
