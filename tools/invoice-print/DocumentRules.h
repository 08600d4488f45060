// What a person may write for each key of a document, and what of it reaches the library.
//
// The library reads its texts leniently: an amount stops at the first character that is not a
// digit, a date is taken as BCD digits in place, a machine number fills its field from the left.
// A host program writes clean texts; a person at a keyboard does not ("1,234.00", "2024-03-15
// 09:30", a 12-digit machine number), and every one of those would print as something else. So
// the tool holds each value to the one form that means what was written, turns the accepted forms
// into the text the library reads, and refuses the rest with a reason that names the key, the row
// and the accepted form.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_DOCUMENTRULES_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_DOCUMENTRULES_H

#include <cstdint>
#include <string>

#include "HostDocument.h"

namespace invoiceprint {

// The largest amount the records hold, in fen (42949672.95 yuan), and the largest number.
constexpr uint64_t kMaxAmountFen = 4294967295u;
constexpr uint64_t kMaxNumber = 4294967295u;

// Checks every value and row field of a parsed document (GBK texts) against the rule of its key
// and rewrites it to the text the library is to read. Keys without a rule pass unchanged. Texts
// longer than their record field, and item quantities or prices that are not numbers, add a
// warning (UTF-8, one line, prefixed with sourceName) to document->warnings. Returns false with
// a one-line reason in *error at the first refused value.
bool ApplyDocumentRules(const std::string &sourceName, DocumentKind kind, HostDocument *document,
                        std::string *error);

// An amount text in yuan ("12.50", "3", "0.5"; "-" before the digits is read, but only a zero
// may carry it), blanks around it allowed: true with the fen in *fen (0..kMaxAmountFen), or false
// with the reason in *why.
bool ParseAmount(const std::string &text, int64_t *fen, std::string *why);

// fen as the amount text the library reads ("12.50", "-0.07").
std::string FormatFen(int64_t fen);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_DOCUMENTRULES_H
