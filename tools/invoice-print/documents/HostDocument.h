// The JSON form of a print-data document, as the tool reads it from a file:
//
//   {
//     "comment": "any text, ignored",
//     "values": { "开票人": "张三", "合计小写": "12.50" },
//     "rows": [ { "名称": "办公用品", "数量": "2", "单价": "6.25", "金额": "12.50" } ],
//     "properties": { "CopyMode": 1, "2": 0 }
//   }
//
// Values and row fields are texts (an integer is taken as its decimal text); properties are
// integers or booleans, named by number or by their name (NotReimbursable, CopyMode,
// InvoiceKind, IsRefund, SingleInvoiceLimit, CumulativeLimit, CumulativeIssued,
// InvoicesRemaining, SummaryKind). Texts are converted to GBK here.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_HOSTDOCUMENT_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_HOSTDOCUMENT_H

#include <string>
#include <utility>
#include <vector>

class IPrintData;

namespace invoiceprint {

enum class DocumentKind { Invoice, Check, Summary };

// "invoice", "check", "summary".
const char *DocumentKindName(DocumentKind kind);

using GbkPairs = std::vector<std::pair<std::string, std::string>>;

struct HostDocument {
    GbkPairs values;                        // GBK key and value, in file order
    std::vector<GbkPairs> rows;             // one entry per row, GBK
    std::vector<std::pair<int, int>> properties;  // number, value, in file order
    // Things that are legal but probably not meant (a key this kind of document does not read,
    // rows in a summary), in UTF-8, one line each.
    std::vector<std::string> warnings;
};

// Parses text as a document of the given kind. sourceName prefixes every reason. Returns false
// with a one-line reason in *error when the JSON does not parse (the reason says the line and
// column), a member has the wrong type, a property is unknown or a text cannot be written in GBK.
bool ParseHostDocument(const std::string &text, const std::string &sourceName, DocumentKind kind,
                       HostDocument *out, std::string *error);

// The same for a file.
bool ReadHostDocumentFile(const std::string &path, DocumentKind kind, HostDocument *out,
                          std::string *error);

// Fills an empty library document with the values, rows and properties. Returns false when the
// library could not make a row.
bool FillPrintData(const HostDocument &document, IPrintData *data);

// The number of property name (or number text) or -1 when there is no such property.
int PropertyNumber(const std::string &name);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_HOSTDOCUMENT_H
