#include "data/DocumentRules.h"

#include <cstdio>

#include "common/GbkLiterals.h"
#include "data/Records.h"
#include "platform/TextEncoding.h"

namespace invoiceprint {
namespace {

enum class Rule {
    Amount,      // yuan with up to two decimals
    Number,      // a count or an invoice number
    DateTime,    // a date and time, given to the reader as YYYYMMDDhhmm
    Date,        // a date, given as YYYYMMDD
    Digits,      // a digit string left-padded with zeros to its field
    FiscalCode,  // 20 digits whose 10-digit halves each fit 32 bits
    Text,        // printed as written, cut to its field
    NumberText,  // a quantity or unit price: printed as written, a warning when it is no number
};

struct KeyRule {
    const char *key;  // GBK
    Rule rule;
    size_t size;  // Digits and FiscalCode: the field's digits; Text and NumberText: its bytes
};

// A text field of N bytes keeps N - 1 and its NUL; a BCD field of N bytes holds 2N digits.
constexpr size_t kItemText = sizeof(InvoiceItem::Name) - 1;
constexpr size_t kPayeeText = sizeof(InvoiceRecord::PayeeName) - 1;
constexpr size_t kTaxNoText = sizeof(InvoiceRecord::TaxNo) - 1;
constexpr size_t kIssuerText = sizeof(InvoiceRecord::Issuer) - 1;
constexpr size_t kPayerText = sizeof(InvoiceRecord::PayerName) - 1;
constexpr size_t kMachineDigits = 2 * sizeof(InvoiceRecord::MachineNo);
constexpr size_t kFiscalDigits = 20;  // two halves of ten digits in FiscalCode's 8 bytes
constexpr size_t kTaxpayerText = sizeof(SummaryRecord::TaxpayerName) - 1;
constexpr size_t kSummaryTaxNoText = sizeof(SummaryRecord::TaxNo) - 1;
constexpr size_t kSummaryMachineDigits = 2 * sizeof(SummaryRecord::MachineNo);
constexpr size_t kInvoiceCodeDigits = 2 * sizeof(SummaryRecord::InvoiceCode);
constexpr size_t kStatTimeText = sizeof(SummaryRecord::StatTime) - 1;
static_assert(sizeof(InvoiceItem::Quantity) - 1 == kItemText && sizeof(InvoiceItem::UnitPrice) - 1 == kItemText,
              "the item texts share one width");
static_assert(sizeof(InvoiceRecord::FiscalCode) == 8, "the fiscal code is two 32-bit halves");

const KeyRule kInvoiceValues[] = {
    {gbk::kKeyInvoiceNo, Rule::Number, 0},           {gbk::kKeyMachineNo, Rule::Digits, kMachineDigits},
    {gbk::kKeyPayeeName, Rule::Text, kPayeeText},    {gbk::kKeyTaxNo, Rule::Text, kTaxNoText},
    {gbk::kKeyIssueDate, Rule::DateTime, 0},         {gbk::kKeyIssuer, Rule::Text, kIssuerText},
    {gbk::kKeyPayerName, Rule::Text, kPayerText},    {gbk::kKeyTotal, Rule::Amount, 0},
    {gbk::kKeyFiscalCode, Rule::FiscalCode, kFiscalDigits},
};

const KeyRule kItemFields[] = {
    {gbk::kKeyItemName, Rule::Text, kItemText},
    {gbk::kKeyItemQuantity, Rule::NumberText, kItemText},
    {gbk::kKeyItemUnitPrice, Rule::NumberText, kItemText},
    {gbk::kKeyItemAmount, Rule::Amount, 0},
};

const KeyRule kSummaryValues[] = {
    {gbk::kKeyNormalCount, Rule::Number, 0},       {gbk::kKeyRefundCount, Rule::Number, 0},
    {gbk::kKeyVoidCount, Rule::Number, 0},         {gbk::kKeyNormalAmount, Rule::Amount, 0},
    {gbk::kKeyRefundAmount, Rule::Amount, 0},      {gbk::kKeyPeriodStart, Rule::Date, 0},
    {gbk::kKeyPeriodEnd, Rule::Date, 0},           {gbk::kKeyTaxpayerName, Rule::Text, kTaxpayerText},
    {gbk::kKeyTaxNo, Rule::Text, kSummaryTaxNoText}, {gbk::kKeySummaryMachineNo, Rule::Digits, kSummaryMachineDigits},
    {gbk::kKeyInvoiceCode, Rule::Digits, kInvoiceCodeDigits}, {gbk::kKeyFirstInvoiceNo, Rule::Number, 0},
    {gbk::kKeyLastInvoiceNo, Rule::Number, 0},     {gbk::kKeyStatTime, Rule::Text, kStatTimeText},
};

template <size_t N>
const KeyRule *Find(const KeyRule (&rules)[N], std::string_view key) {
    for (const KeyRule &rule : rules) {
        if (key == rule.key) return &rule;
    }
    return nullptr;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!IsDigit(c)) return false;
    }
    return true;
}

// Blanks around a value typed by hand carry no meaning in any of the strict forms.
std::string_view Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

uint64_t DigitValue(std::string_view digits) {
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
    return static_cast<int>(DigitValue(std::string_view(digits).substr(at, length)));
}

// The digits of a date (8) or a date and time (12) written in one of the accepted forms, with
// the separators and the seconds taken out; empty when the text has none of the forms.
std::string DateDigits(std::string_view text, bool withTime) {
    if (text.size() == (withTime ? 12u : 8u) && AllDigits(text)) return std::string(text);
    // YYYY-MM-DD or YYYY/MM/DD, then for a time " HH:MM" (or "THH:MM" with "-"), optionally ":SS".
    if (text.size() < 10) return std::string();
    const char separator = text[4];
    if ((separator != '-' && separator != '/') || text[7] != separator) return std::string();
    std::string digits = std::string(text.substr(0, 4)) + std::string(text.substr(5, 2)) + std::string(text.substr(8, 2));
    if (!withTime) return text.size() == 10 && AllDigits(digits) ? digits : std::string();
    if (text.size() != 16 && text.size() != 19) return std::string();
    const char between = text[10];
    if (!(between == ' ' || (between == 'T' && separator == '-')) || text[13] != ':') return std::string();
    if (text.size() == 19 && (text[16] != ':' || !AllDigits(text.substr(17, 2)))) return std::string();
    digits += std::string(text.substr(11, 2)) + std::string(text.substr(14, 2));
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

bool LooksLikeNumber(std::string_view text) {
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

std::string Utf8(std::string_view gbk) { return GbkToUtf8(std::string(gbk).c_str()); }

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A value as a reason shows it: UTF-8 on one line, a control byte written as \xNN.
std::string Shown(std::string_view gbk) {
    std::string text;
    for (char c : Utf8(gbk)) {
        if (!IsControl(c)) {
            text += c;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
        text += escaped;
    }
    return "\"" + text + "\"";
}

// The amount's fen, or the reason (after the quoted value) it is refused.
bool ParseAmount(std::string_view raw, uint64_t *fen, std::string *why) {
    const std::string_view text = Trim(raw);
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const bool negative = i == 1;
    const size_t yuanStart = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    const std::string_view yuan = text.substr(yuanStart, i - yuanStart);
    std::string cents;
    if (i < text.size() && text[i] == '.') {
        cents = std::string(text.substr(i + 1));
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
        *why = "is above " + FenText(kMaxAmountFen) + ", the largest amount the record holds";
        return false;
    }
    // The reader takes "-" and digits as a negative amount, but the records print and compare
    // amounts as unsigned: "-3.00" would print as 42949669.96 and exceed every limit.
    if (negative && magnitude != 0) {
        *why = "is negative; an amount prints and is checked as 0 to " + FenText(kMaxAmountFen) +
               " (a refund is an invoice with InvoiceKind 2 and positive amounts)";
        return false;
    }
    *fen = magnitude;
    return true;
}

class Judge {
public:
    Judge(int row, std::string_view key, std::string_view value)
        : member_(MemberName(row, key)), shown_(Shown(value)), value_(value) {
        verdict_.value = std::string(value);
    }

    ValueVerdict Apply(const KeyRule &rule) {
        switch (rule.rule) {
        case Rule::Amount: {
            uint64_t fen = 0;
            std::string why;
            if (!ParseAmount(value_, &fen, &why)) return Refuse(why);
            return Accept(Trim(value_));
        }
        case Rule::Number: {
            const std::string_view text = Trim(value_);
            if (!AllDigits(text)) return Refuse("is not a number: write digits only, such as \"00012345\"");
            if (DigitValue(text) > kMaxRecordNumber) {
                return Refuse("is above " + std::to_string(kMaxRecordNumber) + ", the largest number the record holds");
            }
            return Accept(text);
        }
        case Rule::DateTime:
        case Rule::Date: {
            const bool withTime = rule.rule == Rule::DateTime;
            const std::string digits = DateDigits(Trim(value_), withTime);
            if (digits.empty()) {
                return Refuse(withTime ? "is not a date and time: write YYYYMMDDhhmm, \"YYYY-MM-DD HH:MM\", "
                                         "\"YYYY/MM/DD HH:MM\" or \"YYYY-MM-DDTHH:MM[:SS]\", such as \"2024-03-15 09:30\""
                                       : "is not a date: write YYYYMMDD, \"YYYY-MM-DD\" or \"YYYY/MM/DD\", such as "
                                         "\"2024-03-31\"");
            }
            const std::string why = CalendarProblem(digits, withTime);
            if (!why.empty()) return Refuse("is not a date of the calendar: " + why);
            return Accept(digits);
        }
        case Rule::Digits:
        case Rule::FiscalCode: {
            const std::string_view text = Trim(value_);
            if (!AllDigits(text)) return Refuse("may hold digits only");
            if (text.size() > rule.size) {
                return Refuse("has " + std::to_string(text.size()) + " digits; the record holds " + std::to_string(rule.size));
            }
            // The reader packs the digits from the left of the field and the page prints its
            // right-hand end, so a shorter number must stand at the right, behind zeros.
            const std::string padded = std::string(rule.size - text.size(), '0') + std::string(text);
            if (rule.rule == Rule::FiscalCode) {
                for (size_t half = 0; half < 2; ++half) {
                    const std::string part = padded.substr(half * 10, 10);
                    if (DigitValue(part) > 4294967295u) {
                        return Refuse(std::string(": its ") + (half == 0 ? "first" : "second") + " ten digits " + part +
                                      " are above 4294967295, the largest a half of the record holds");
                    }
                }
            }
            return Accept(padded);
        }
        case Rule::NumberText:
            if (RefusedControl()) return verdict_;
            if (!LooksLikeNumber(value_)) Warn("number-text", " " + shown_ + " is not a number; it is printed as written");
            WarnLength(rule.size);
            return verdict_;
        case Rule::Text:
            if (RefusedControl()) return verdict_;
            WarnLength(rule.size);
            return verdict_;
        }
        return verdict_;
    }

private:
    ValueVerdict Refuse(const std::string &why) {
        verdict_.outcome = ValueOutcome::Refused;
        verdict_.rule = "form";
        // A reason that starts with ":" continues the quoted value ("\"123\": its first ...").
        verdict_.reason = member_ + ": " + shown_ + (why[0] == ':' ? "" : " ") + why;
        return verdict_;
    }

    // A text printed as written goes to the printer byte for byte: a control byte in it would be
    // taken as a command (GBK's second bytes are 0x40 and above, so it is never part of a
    // character). The strict forms refuse one as not of their form.
    bool RefusedControl() {
        for (size_t i = 0; i < value_.size(); ++i) {
            if (!IsControl(value_[i])) continue;
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(value_[i]));
            Refuse("holds the control byte " + std::string(byte) + " at byte " + std::to_string(i) +
                   ", which the printer would take as a command: write printed texts without bytes below 0x20 "
                   "and 0x7F");
            verdict_.rule = "control";
            return true;
        }
        return false;
    }

    ValueVerdict Accept(std::string_view text) {
        verdict_.value = std::string(text);
        return verdict_;
    }

    // Only the first warning of a value is kept: a host reads one reason per value.
    void Warn(const char *rule, const std::string &text) {
        if (verdict_.outcome == ValueOutcome::Warned) return;
        verdict_.outcome = ValueOutcome::Warned;
        verdict_.rule = rule;
        verdict_.reason = member_ + text;
    }

    void WarnLength(size_t size) {
        if (value_.size() <= size) return;
        Warn("length", " is " + std::to_string(value_.size()) + " bytes in GBK; the record holds " + std::to_string(size) +
                           ", so \"" + Utf8(value_.substr(0, KeptTextBytes(value_, size))) + "\" is printed");
    }

    const std::string member_;
    const std::string shown_;
    const std::string_view value_;
    ValueVerdict verdict_;
};

template <size_t N>
std::vector<std::string> KeysOf(const KeyRule (&rules)[N]) {
    std::vector<std::string> keys;
    for (const KeyRule &rule : rules) keys.emplace_back(rule.key);
    return keys;
}

}  // namespace

std::string MemberName(int row, std::string_view gbkKey) {
    return (row > 0 ? "row " + std::to_string(row) : std::string("values")) + " \"" + Utf8(gbkKey) + "\"";
}

ValueVerdict ApplyValueRule(RuledDocument document, int row, std::string_view gbkKey, std::string_view gbkValue) {
    const KeyRule *rule = nullptr;
    if (row > 0) {
        if (document != RuledDocument::Summary) rule = Find(kItemFields, gbkKey);  // its rows are never read
    } else {
        rule = document == RuledDocument::Summary ? Find(kSummaryValues, gbkKey) : Find(kInvoiceValues, gbkKey);
    }
    Judge judge(row, gbkKey, gbkValue);
    if (rule == nullptr) {
        ValueVerdict unruled;
        unruled.value = std::string(gbkValue);
        return unruled;
    }
    return judge.Apply(*rule);
}

const std::vector<std::string> &RuledKeys(RuledDocument document, bool rowFields) {
    static const std::vector<std::string> invoice = KeysOf(kInvoiceValues), items = KeysOf(kItemFields),
                                          summary = KeysOf(kSummaryValues), none;
    if (document == RuledDocument::Summary) return rowFields ? none : summary;
    return rowFields ? items : invoice;
}

bool ReadStrictAmount(std::string_view text, uint64_t *fen) {
    std::string ignored;
    return ParseAmount(text, fen, &ignored);
}

std::string FenText(uint64_t fen) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%02llu", static_cast<unsigned long long>(fen / 100),
                  static_cast<unsigned long long>(fen % 100));
    return text;
}

size_t KeptTextBytes(std::string_view gbk, size_t size) {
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

}  // namespace invoiceprint
