#include "DocumentRules.h"

#include <cstdio>
#include <vector>

#include "TextCodec.h"

namespace invoiceprint {
namespace {

enum class Rule {
    Amount,      // yuan with up to two decimals
    Number,      // a count or an invoice number
    DateTime,    // a date and time, given to the library as YYYYMMDDhhmm
    Date,        // a date, given as YYYYMMDD
    Digits,      // a digit string left-padded with zeros to its field
    FiscalCode,  // 20 digits whose 10-digit halves each fit 32 bits
    Text,        // printed as written, cut to its field
    NumberText,  // a quantity or unit price: printed as written, a warning when it is no number
};

struct KeyRule {
    const char *key;  // UTF-8
    Rule rule;
    int size;  // Digits: the field's digits; Text and NumberText: the field's bytes
};

// The invoice's simple values and the check's: a check document may carry an invoice's values
// so that one document is checked and then printed.
const std::vector<KeyRule> kInvoiceValues = {
    {"机打号码", Rule::Number, 0},      {"机器号码", Rule::Digits, 16}, {"收款方名称", Rule::Text, 200},
    {"税号", Rule::Text, 20},           {"开票日期", Rule::DateTime, 0}, {"开票人", Rule::Text, 10},
    {"付款方名称", Rule::Text, 200},    {"合计小写", Rule::Amount, 0},  {"税控码", Rule::FiscalCode, 20},
};

const std::vector<KeyRule> kItemFields = {
    {"名称", Rule::Text, 20}, {"数量", Rule::NumberText, 20}, {"单价", Rule::NumberText, 20}, {"金额", Rule::Amount, 0},
};

const std::vector<KeyRule> kSummaryValues = {
    {"正常开票份数", Rule::Number, 0}, {"退票份数", Rule::Number, 0},     {"废票份数", Rule::Number, 0},
    {"正常开票金额", Rule::Amount, 0}, {"退票金额", Rule::Amount, 0},     {"开票起始时间", Rule::Date, 0},
    {"开票终止时间", Rule::Date, 0},   {"纳税单位", Rule::Text, 200},     {"税号", Rule::Text, 20},
    {"机器编号", Rule::Digits, 16},    {"发票代码", Rule::Digits, 20},    {"发票起始号码", Rule::Number, 0},
    {"发票终止号码", Rule::Number, 0}, {"统计时间", Rule::Text, 16},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(const std::string &text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!IsDigit(c)) return false;
    }
    return true;
}

// Blanks around a value typed by hand carry no meaning in any of the strict forms.
std::string Trim(const std::string &text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

uint64_t DigitValue(const std::string &digits) {
    uint64_t value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > (uint64_t{1} << 60)) return value;  // beyond every range here; stop growing
    }
    return value;
}

const char kAmountForm[] =
    "write the yuan in digits and optionally \".\" with one or two digits of fen, such as \"1234.50\" "
    "(no \"+\", thousands separators, exponent or full-width digits)";

bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : days[month - 1];
}

int Field(const std::string &digits, size_t at, size_t length) {
    return static_cast<int>(DigitValue(digits.substr(at, length)));
}

// The digits of a date (8) or a date and time (12) written in one of the accepted forms, with
// the separators and the seconds taken out; empty when the text has none of the forms.
std::string DateDigits(const std::string &text, bool withTime) {
    if (withTime && text.size() == 12 && AllDigits(text)) return text;
    if (!withTime && text.size() == 8 && AllDigits(text)) return text;
    // YYYY-MM-DD or YYYY/MM/DD, then for a time " HH:MM" (or "THH:MM" with "-"), optionally ":SS".
    if (text.size() < 10) return std::string();
    const char separator = text[4];
    if ((separator != '-' && separator != '/') || text[7] != separator) return std::string();
    std::string digits = text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
    if (!withTime) return text.size() == 10 && AllDigits(digits) ? digits : std::string();
    if (text.size() != 16 && text.size() != 19) return std::string();
    const char between = text[10];
    if (!(between == ' ' || (between == 'T' && separator == '-')) || text[13] != ':') return std::string();
    if (text.size() == 19 && (text[16] != ':' || !AllDigits(text.substr(17, 2)))) return std::string();
    digits += text.substr(11, 2) + text.substr(14, 2);
    return AllDigits(digits) ? digits : std::string();
}

// Why the calendar refuses the digits, or empty. The invoice prints its year as "20" and two
// digits, so its dates lie in 2000..2099.
std::string CalendarProblem(const std::string &digits, bool invoiceYear) {
    const int year = Field(digits, 0, 4), month = Field(digits, 4, 2), day = Field(digits, 6, 2);
    if (invoiceYear && (year < 2000 || year > 2099)) {
        return "the year " + digits.substr(0, 4) + " cannot be printed: the invoice prints the years 2000 to 2099";
    }
    if (year < 1) return "there is no year 0000";
    if (month < 1 || month > 12) return "there is no month " + digits.substr(4, 2);
    if (day < 1 || day > DaysInMonth(year, month)) {
        return "there is no day " + digits.substr(6, 2) + " in " + digits.substr(0, 4) + "-" + digits.substr(4, 2);
    }
    if (digits.size() == 12) {
        if (Field(digits, 8, 2) > 23) return "there is no hour " + digits.substr(8, 2);
        if (Field(digits, 10, 2) > 59) return "there is no minute " + digits.substr(10, 2);
    }
    return std::string();
}

// The bytes of gbk the library keeps in a text field of size bytes: never half a character.
size_t KeptBytes(const std::string &gbk, size_t size) {
    size_t length = 0;
    while (length < gbk.size()) {
        const bool lead = static_cast<unsigned char>(gbk[length]) > 0x80;
        if (lead && length + 1 >= gbk.size()) break;
        const size_t width = lead ? 2 : 1;
        if (length + width > size) break;
        length += width;
    }
    return length;
}

bool LooksLikeNumber(const std::string &text) {
    size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    const size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == start) return false;
    if (i == text.size()) return true;
    if (text[i] != '.') return false;
    ++i;
    const size_t fraction = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i == text.size() && i > fraction;
}

class RuleChecker {
public:
    RuleChecker(const std::string &source, HostDocument *document, std::string *error)
        : source_(source), document_(document), error_(error) {}

    // where: "values" or "row N"; key and value GBK. Rewrites *value; false on refusal.
    bool Apply(const std::string &where, const KeyRule &rule, std::string *value) {
        const std::string member = where + " \"" + rule.key + "\"";
        const std::string shown = "\"" + GbkToUtf8Text(*value) + "\"";
        std::string why;
        switch (rule.rule) {
        case Rule::Amount: {
            int64_t fen = 0;
            if (!ParseAmount(*value, &fen, &why)) return Refuse(member, shown + " " + why);
            *value = Trim(*value);
            return true;
        }
        case Rule::Number: {
            const std::string text = Trim(*value);
            if (!AllDigits(text)) {
                return Refuse(member, shown + " is not a number: write digits only, such as \"00012345\"");
            }
            if (DigitValue(text) > kMaxNumber) {
                return Refuse(member, shown + " is above " + std::to_string(kMaxNumber) + ", the largest number the record holds");
            }
            *value = text;
            return true;
        }
        case Rule::DateTime:
        case Rule::Date: {
            const bool withTime = rule.rule == Rule::DateTime;
            const std::string text = Trim(*value);
            const std::string digits = DateDigits(text, withTime);
            if (digits.empty()) {
                return Refuse(member, shown + (withTime ? " is not a date and time: write YYYYMMDDhhmm, \"YYYY-MM-DD HH:MM\", "
                                                          "\"YYYY/MM/DD HH:MM\" or \"YYYY-MM-DDTHH:MM[:SS]\", such as "
                                                          "\"2024-03-15 09:30\""
                                                        : " is not a date: write YYYYMMDD, \"YYYY-MM-DD\" or "
                                                          "\"YYYY/MM/DD\", such as \"2024-03-31\""));
            }
            why = CalendarProblem(digits, withTime);
            if (!why.empty()) return Refuse(member, shown + " is not a date of the calendar: " + why);
            *value = digits;
            return true;
        }
        case Rule::Digits:
        case Rule::FiscalCode: {
            const std::string text = Trim(*value);
            const size_t size = static_cast<size_t>(rule.size);
            if (!AllDigits(text)) return Refuse(member, shown + " may hold digits only");
            if (text.size() > size) {
                return Refuse(member, shown + " has " + std::to_string(text.size()) + " digits; the record holds " +
                                          std::to_string(size));
            }
            // The library packs the digits from the left of the field and prints its right-hand
            // end, so a shorter number must stand at the right, behind zeros.
            const std::string padded = std::string(size - text.size(), '0') + text;
            if (rule.rule == Rule::FiscalCode) {
                for (size_t half = 0; half < 2; ++half) {
                    const std::string part = padded.substr(half * 10, 10);
                    if (DigitValue(part) > 4294967295u) {
                        return Refuse(member, shown + ": its " + (half == 0 ? "first" : "second") + " ten digits " + part +
                                                  " are above 4294967295, the largest a half of the record holds");
                    }
                }
            }
            *value = padded;
            return true;
        }
        case Rule::NumberText:
            if (!LooksLikeNumber(*value)) {
                Warn(member + " " + shown + " is not a number; it is printed as written");
            }
            WarnLength(member, *value, static_cast<size_t>(rule.size));
            return true;
        case Rule::Text:
            WarnLength(member, *value, static_cast<size_t>(rule.size));
            return true;
        }
        return true;
    }

private:
    bool Refuse(const std::string &member, const std::string &why) {
        *error_ = source_ + ": " + member + ": " + why;
        return false;
    }

    void Warn(const std::string &text) { document_->warnings.push_back(source_ + ": " + text); }

    void WarnLength(const std::string &member, const std::string &gbk, size_t size) {
        if (gbk.size() <= size) return;
        Warn(member + " is " + std::to_string(gbk.size()) + " bytes in GBK; the record holds " + std::to_string(size) +
             ", so \"" + GbkToUtf8Text(gbk.substr(0, KeptBytes(gbk, size))) + "\" is printed");
    }

    const std::string &source_;
    HostDocument *document_;
    std::string *error_;
};

const KeyRule *FindRule(const std::vector<KeyRule> &rules, const std::string &gbkKey) {
    for (const KeyRule &rule : rules) {
        std::string gbk, ignored;
        if (Utf8ToGbk(rule.key, &gbk, &ignored) && gbk == gbkKey) return &rule;
    }
    return nullptr;
}

}  // namespace

bool ParseAmount(const std::string &raw, int64_t *fen, std::string *why) {
    const std::string text = Trim(raw);
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const bool negative = i == 1;
    const size_t yuanStart = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    const std::string yuan = text.substr(yuanStart, i - yuanStart);
    std::string cents;
    if (i < text.size() && text[i] == '.') {
        cents = text.substr(i + 1);
        i = text.size();
        if (cents.empty() || cents.size() > 2 || !AllDigits(cents)) {
            *why = "is not an amount: " + std::string(kAmountForm);
            return false;
        }
    }
    if (yuan.empty() || i != text.size()) {
        *why = "is not an amount: " + std::string(kAmountForm);
        return false;
    }
    if (cents.size() == 1) cents += '0';
    const uint64_t magnitude = DigitValue(yuan) * 100 + (cents.empty() ? 0 : DigitValue(cents));
    if (DigitValue(yuan) > kMaxAmountFen / 100 || magnitude > kMaxAmountFen) {
        *why = "is above " + FormatFen(static_cast<int64_t>(kMaxAmountFen)) + ", the largest amount the record holds";
        return false;
    }
    // The library reads "-" and digits as a negative amount, but the records print and compare
    // amounts as unsigned: "-3.00" would print as 42949669.96 and exceed every limit.
    if (negative && magnitude != 0) {
        *why = "is negative; an amount prints and is checked as 0 to " + FormatFen(static_cast<int64_t>(kMaxAmountFen)) +
               " (a refund is an invoice with InvoiceKind 2 and positive amounts)";
        return false;
    }
    *fen = static_cast<int64_t>(magnitude);
    return true;
}

std::string FormatFen(int64_t fen) {
    const uint64_t magnitude = static_cast<uint64_t>(fen < 0 ? -fen : fen);
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", fen < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100), static_cast<unsigned long long>(magnitude % 100));
    return text;
}

bool ApplyDocumentRules(const std::string &sourceName, DocumentKind kind, HostDocument *document,
                        std::string *error) {
    RuleChecker checker(sourceName, document, error);
    const std::vector<KeyRule> &valueRules = kind == DocumentKind::Summary ? kSummaryValues : kInvoiceValues;
    for (auto &value : document->values) {
        const KeyRule *rule = FindRule(valueRules, value.first);
        if (rule != nullptr && !checker.Apply("values", *rule, &value.second)) return false;
    }
    if (kind == DocumentKind::Summary) return true;  // its rows are never read
    for (size_t r = 0; r < document->rows.size(); ++r) {
        for (auto &field : document->rows[r]) {
            const KeyRule *rule = FindRule(kItemFields, field.first);
            if (rule != nullptr && !checker.Apply("row " + std::to_string(r + 1), *rule, &field.second)) return false;
        }
    }
    return true;
}

}  // namespace invoiceprint
