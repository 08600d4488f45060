#include "documents/HostDocument.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "TextCodec.h"
#include "invoiceprint/InvoicePrint.h"

namespace invoiceprint {
namespace {

using Json = nlohmann::ordered_json;

struct PropertyName {
    const char *name;
    int number;
};

constexpr PropertyName kProperties[] = {
    {"NotReimbursable", InvoicePrintNotReimbursable},
    {"CopyMode", InvoicePrintCopyMode},
    {"InvoiceKind", InvoicePrintInvoiceKind},
    {"IsRefund", InvoicePrintIsRefund},
    {"SingleInvoiceLimit", InvoicePrintSingleInvoiceLimit},
    {"CumulativeLimit", InvoicePrintCumulativeLimit},
    {"CumulativeIssued", InvoicePrintCumulativeIssued},
    {"InvoicesRemaining", InvoicePrintInvoicesRemaining},
    {"SummaryKind", InvoicePrintSummaryKind},
};

// What each kind of document is read for; anything else is kept but warned about.
const std::vector<std::string> &KnownValueKeys(DocumentKind kind) {
    static const std::vector<std::string> invoice = {"机打号码", "机器号码", "收款方名称",
                                                     "税号",     "开票日期", "开票人",
                                                     "付款方名称", "合计小写", "税控码"};
    static const std::vector<std::string> summary = {
        "正常开票份数", "退票份数",     "废票份数",     "正常开票金额", "退票金额",
        "开票起始时间", "开票终止时间", "纳税单位",     "税号",         "机器编号",
        "发票代码",     "发票起始号码", "发票终止号码", "统计时间"};
    // A check reads only the rows, but one document may be checked and then printed, so the
    // invoice's values are expected there too.
    return kind == DocumentKind::Summary ? summary : invoice;
}

const std::vector<std::string> kRowKeys = {"名称", "数量", "单价", "金额"};

// The invoice's properties and the check's go together for the same reason: one document is
// checked and then printed (print --split reads both).
bool PropertyBelongsTo(int number, DocumentKind kind) {
    if (kind == DocumentKind::Summary) return number == 20;
    return (number >= 0 && number <= 2) || (number >= 10 && number <= 14);
}

bool Contains(const std::vector<std::string> &list, const std::string &item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// "name: " in front of every reason about one member.
class Reader {
public:
    Reader(const std::string &source, DocumentKind kind, HostDocument *out, std::string *error)
        : source_(source), kind_(kind), out_(out), error_(error) {}

    bool Fail(const std::string &where, const std::string &why) {
        *error_ = source_ + ": " + where + ": " + why;
        return false;
    }

    // The yen sign U+00A5 looks like the yuan sign, but GBK has only the full-width one, and an
    // amount takes no sign at all: the hint names a form that is accepted.
    static std::string YuanSignHint(const std::string &utf8) {
        std::string bare;
        for (size_t i = 0; i < utf8.size(); ++i) {
            if (utf8.compare(i, 2, "\xC2\xA5") == 0) {
                ++i;
            } else if (utf8[i] != ' ') {
                bare += utf8[i];
            }
        }
        const bool amount = !bare.empty() && bare.find_first_not_of("0123456789.") == std::string::npos;
        return amount ? "; an amount takes no currency sign: write \"" + bare + "\""
                      : "; write the yuan sign as \"￥\" (U+FFE5)";
    }

    // A text member: a JSON string, or an integer written as its decimal digits.
    bool Text(const Json &value, const std::string &where, std::string *gbk) {
        std::string utf8;
        if (value.is_string()) {
            utf8 = value.get<std::string>();
        } else if (value.is_number_integer()) {
            utf8 = value.dump();
        } else if (value.is_number_float()) {
            // A JSON number with a fraction is binary floating point: 0.1 + 0.2 written by a host
            // program comes out as 0.30000000000000004. Money goes in as the text the cashier saw.
            return Fail(where, "write amounts and numbers with a fraction as text, for example \"12.50\"");
        } else {
            return Fail(where, "expected a text, found " + std::string(value.type_name()));
        }
        std::string reason;
        if (!Utf8ToGbk(utf8, gbk, &reason)) {
            if (utf8.find("\xC2\xA5") != std::string::npos) reason += YuanSignHint(utf8);
            return Fail(where, reason);
        }
        return true;
    }

    bool Pairs(const Json &object, const std::string &where, GbkPairs *pairs,
               const std::vector<std::string> &known) {
        if (!object.is_object()) return Fail(where, "expected an object of key/value texts");
        for (const auto &item : object.items()) {
            const std::string member = where + " \"" + item.key() + "\"";
            std::string key, value;
            if (!Text(item.key(), member, &key) || !Text(item.value(), member, &value)) return false;
            if (!Contains(known, item.key())) {
                out_->warnings.push_back(source_ + ": " + member + " is not read by " +
                                         (pairs == &out_->values ? "a" : "an item of a") + " " +
                                         DocumentKindName(kind_) + " document");
            }
            pairs->emplace_back(key, value);
        }
        return true;
    }

    bool Properties(const Json &object) {
        if (!object.is_object()) return Fail("properties", "expected an object of numbers");
        for (const auto &item : object.items()) {
            const std::string where = "property \"" + item.key() + "\"";
            const int number = PropertyNumber(item.key());
            if (number < 0) {
                std::string names;
                for (const auto &p : kProperties) {
                    names += std::string(names.empty() ? "" : ", ") + p.name + " (" + std::to_string(p.number) + ")";
                }
                return Fail(where, "no such property; the properties are " + names +
                                       "; CopyMode 2 prints one electronic-stub copy and any other value the "
                                       "template's copies, InvoiceKind 2 is a refund and 3 a void invoice");
            }
            long long value = 0;
            if (item.value().is_boolean()) {
                value = item.value().get<bool>() ? 1 : 0;
            } else if (item.value().is_number_integer()) {
                // An unsigned number above the signed range would turn negative as a long long.
                const bool huge = item.value().is_number_unsigned() &&
                                  item.value().get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<int>::max());
                value = huge ? 0 : item.value().get<long long>();
                if (huge || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
                    return Fail(where, "the value does not fit a 32-bit integer");
                }
            } else {
                return Fail(where, "expected an integer, found " + std::string(item.value().type_name()));
            }
            if (!PropertyBelongsTo(number, kind_)) {
                out_->warnings.push_back(source_ + ": " + where + " is not read by a " +
                                         DocumentKindName(kind_) + " document");
            }
            out_->properties.emplace_back(number, static_cast<int>(value));
        }
        return true;
    }

    bool Document(const Json &root) {
        if (!root.is_object()) return Fail("document", "expected a JSON object with values, rows and properties");
        for (const auto &item : root.items()) {
            const std::string &name = item.key();
            if (name == "comment") continue;
            if (name == "values") {
                if (!Pairs(item.value(), "values", &out_->values, KnownValueKeys(kind_))) return false;
            } else if (name == "rows") {
                if (!item.value().is_array()) return Fail("rows", "expected an array of objects");
                int index = 0;
                for (const auto &row : item.value()) {
                    ++index;
                    out_->rows.emplace_back();
                    if (!Pairs(row, "row " + std::to_string(index), &out_->rows.back(), kRowKeys)) return false;
                }
                if (kind_ == DocumentKind::Summary && index > 0) {
                    out_->warnings.push_back(source_ + ": rows are not read by a summary document");
                }
            } else if (name == "properties") {
                if (!Properties(item.value())) return false;
            } else {
                return Fail("\"" + name + "\"", "unknown member (expected values, rows, properties or comment)");
            }
        }
        return true;
    }

private:
    const std::string &source_;
    DocumentKind kind_;
    HostDocument *out_;
    std::string *error_;
};

// The JSON library's messages begin with its exception's name ("[json.exception.out_of_range.406]
// number overflow ..."), which says nothing to the person who wrote the document.
std::string WithoutExceptionName(const std::string &what) {
    if (what.compare(0, 1, "[") != 0) return what;
    const size_t end = what.find("] ");
    return end == std::string::npos ? what : what.substr(end + 2);
}

}  // namespace

const char *DocumentKindName(DocumentKind kind) {
    switch (kind) {
    case DocumentKind::Invoice: return "invoice";
    case DocumentKind::Check: return "check";
    default: return "summary";
    }
}

int PropertyNumber(const std::string &name) {
    for (const auto &p : kProperties) {
        if (name == p.name || name == std::to_string(p.number)) return p.number;
    }
    return -1;
}

bool ParseHostDocument(const std::string &text, const std::string &sourceName, DocumentKind kind,
                       HostDocument *out, std::string *error) {
    *out = HostDocument();
    Json root;
    // The JSON reader keeps the last of two equal keys without a word, while the library reads
    // the first value of a key: a key given twice is refused instead.
    std::vector<std::vector<std::string>> keys;
    std::string duplicate;
    const auto noteKeys = [&](int, Json::parse_event_t event, Json &parsed) {
        if (event == Json::parse_event_t::object_start) keys.emplace_back();
        if (event == Json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
        if (event == Json::parse_event_t::key && !keys.empty() && duplicate.empty()) {
            const std::string key = parsed.get<std::string>();
            if (std::find(keys.back().begin(), keys.back().end(), key) != keys.back().end()) duplicate = key;
            keys.back().push_back(key);
        }
        return true;
    };
    try {
        root = Json::parse(text, noteKeys);
        if (!duplicate.empty()) {
            *error = sourceName + ": the key \"" + duplicate + "\" is given twice in one object; write it once";
            return false;
        }
    } catch (const Json::parse_error &e) {
        // The library's own text starts with "[json.exception.parse_error.101] parse error at
        // line L, column C: ..."; keep the part a reader needs.
        std::string what = e.what();
        const size_t at = what.find("parse error");
        *error = sourceName + ": not valid JSON: " + (at == std::string::npos ? what : what.substr(at));
        return false;
    } catch (const Json::exception &e) {
        // A number too large for any type (1e9999) is refused by the parser with out_of_range.
        *error = sourceName + ": not valid JSON: " + WithoutExceptionName(e.what());
        return false;
    }
    Reader reader(sourceName, kind, out, error);
    try {
        return reader.Document(root);
    } catch (const Json::exception &e) {
        // Every member is tested for its type before it is read, so this is a guard only.
        *error = sourceName + ": cannot read the document: " + WithoutExceptionName(e.what());
        return false;
    }
}

bool ReadHostDocumentFile(const std::string &path, DocumentKind kind, HostDocument *out,
                          std::string *error) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        *error = path + ": cannot open the document: it is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot open the document: " + std::generic_category().message(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        *error = path + ": cannot read the document";
        return false;
    }
    return ParseHostDocument(text.str(), path, kind, out, error);
}

bool FillPrintData(const HostDocument &document, IPrintData *data) {
    for (const auto &value : document.values) data->SetValue(value.first.c_str(), value.second.c_str());
    for (const auto &fields : document.rows) {
        IPrintRow *row = data->NewRow();
        if (row == nullptr) return false;
        for (const auto &field : fields) row->SetValue(field.first.c_str(), field.second.c_str());
        data->AddRow(row);
    }
    for (const auto &property : document.properties) data->SetProperty(property.first, property.second);
    return true;
}

}  // namespace invoiceprint
