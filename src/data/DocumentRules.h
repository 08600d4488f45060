// What a host may write for each key of a document, and what of it the records take.
//
// The readers of DocumentReaders.h are lax, as hosts rely on: an amount stops at the first
// character that is not a digit, a date is taken as BCD digits in place, a machine number fills
// its field from the left. A person at a keyboard writes "1,234.00", "2024-03-15 09:30" or a
// 12-digit machine number, and every one of those would print as something else. These rules
// hold each value to the forms that mean what was written, rewrite an accepted form to the text
// the readers take, and refuse the rest with a reason that names the key, the row and the form
// that is accepted. Widths come from the record fields of Records.h and keys from GbkLiterals.h.
#ifndef INVOICEPRINT_DATA_DOCUMENTRULES_H
#define INVOICEPRINT_DATA_DOCUMENTRULES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace invoiceprint {

// Which reader a document is meant for. A check document may carry an invoice's values, so that
// one document is checked and then printed: it has the invoice's rules.
enum class RuledDocument { Invoice = 0, Check = 1, Summary = 2 };

// The largest amount the records hold, in fen (42949672.95 yuan), and the largest number.
constexpr uint64_t kMaxAmountFen = 4294967295u;
constexpr uint64_t kMaxRecordNumber = 4294967295u;

enum class ValueOutcome { Refused = 0, Accepted = 1, Warned = 2 };

// What the rule of one key says about one value.
struct ValueVerdict {
    ValueOutcome outcome = ValueOutcome::Accepted;
    std::string value;   // GBK: the text to store (the value rewritten to its accepted form)
    std::string rule;    // "form", "length" or "number-text"; empty when accepted without a word
    std::string reason;  // UTF-8, one line naming the member ("values \"key\"" or "row N \"key\"")
};

// The rule of gbkKey for a value of the document (row 0) or a field of row N (1-based), applied
// to gbkValue. A key without a rule is accepted unchanged. Never throws but std::bad_alloc.
ValueVerdict ApplyValueRule(RuledDocument document, int row, std::string_view gbkKey, std::string_view gbkValue);

// The GBK keys that have a rule, in the order findings are given: the document's values, or the
// fields of a row (none for a summary).
const std::vector<std::string> &RuledKeys(RuledDocument document, bool rowFields);

// "values \"key\"" or "row N \"key\"", the key in UTF-8: how reasons name a member.
std::string MemberName(int row, std::string_view gbkKey);

// An amount in one of the accepted forms (see ApplyValueRule): true with its fen.
bool ReadStrictAmount(std::string_view text, uint64_t *fen);

// fen as the amount text the readers take ("12.50").
std::string FenText(uint64_t fen);

// The bytes of gbk a text field of size bytes keeps: never half a character.
size_t KeptTextBytes(std::string_view gbk, size_t size);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DATA_DOCUMENTRULES_H
