// The validation of a whole document before it is printed: every value against the rules of
// DocumentRules.h, and the invoice as the loaded template would print it. An error is a document
// that would print a wrong tax invoice (a number, total, date, fiscal code or machine number that
// its printed field cuts; a missing date, fiscal code or machine number; a total that is not the
// sum of the items; more rows than the records hold; a control byte in a printed value; a summary
// whose counts, amounts or ranges contradict each other). A warning is a text that is printed
// in part (an item name, the payee) or a value printed as written that is probably not meant.
#ifndef INVOICEPRINT_CHECK_DOCUMENTVALIDATION_H
#define INVOICEPRINT_CHECK_DOCUMENTVALIDATION_H

#include <string>
#include <vector>

#include "data/DocumentRules.h"

namespace invoiceprint {

class CPrintData;
struct PrintTemplate;

// The rules a host may relax, each for forms that are printed so on purpose. A relaxed error is
// given as a warning.
enum RelaxedRule : unsigned {
    kAllowEmpty = 1,           // "empty": an invoice without items or number, a summary of nothing
    kAllowNoIssueDate = 2,     // "no-date": no 开票日期 (a summary: no period)
    kAllowNoFiscalCode = 4,    // "no-fiscal-code": no 税控码
    kAllowNoMachineNo = 8,     // "no-machine-no": no 机器号码
    kAllowTotalMismatch = 16,  // "total": a 合计小写 other than the sum of the items
};
constexpr unsigned kAllRelaxedRules = 31;

struct DocumentFinding {
    bool error = false;
    int row = 0;          // 0: the document as a whole or its values; N: row N (1-based)
    std::string key;      // GBK; empty when the finding is about no one key
    std::string rule;     // the rule's name: form, length, number-text, control, rows, empty,
                          // no-date, no-fiscal-code, no-machine-no, total, fit, range, template
    std::string reason;   // UTF-8, one line that names the member
};

// Every finding about document read as kind, in a fixed order (the values, the rows, then the
// document as a whole). config is the loaded template the document is to print with, or null when
// none is loaded: then what the page prints is not checked and a warning says so. relax is a set
// of RelaxedRule. Throws std::bad_alloc only.
std::vector<DocumentFinding> ValidateDocument(const CPrintData &document, RuledDocument kind,
                                              const PrintTemplate *config, unsigned relax);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_CHECK_DOCUMENTVALIDATION_H
