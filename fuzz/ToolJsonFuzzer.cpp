// A JSON document as invoice-print reads it from a file, of each kind, and, when it parses, the
// library document filled from it. A parse either succeeds or says why; it never throws. What
// --json then writes, the reason of a refusal or the document's own texts, is always one line of
// JSON, whatever bytes the document held.
#include <cstdlib>
#include <string>

#include "documents/HostDocument.h"
#include "host/JsonOutput.h"
#include "data/PrintData.h"

namespace {

// The tool reads documents of a few kilobytes; a hundred rows fit well within this.
constexpr size_t kMaxInput = 65536;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kMaxInput) return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (invoiceprint::DocumentKind kind : {invoiceprint::DocumentKind::Invoice, invoiceprint::DocumentKind::Check,
                                            invoiceprint::DocumentKind::Summary}) {
        invoiceprint::HostDocument document;
        std::string error;
        if (!invoiceprint::ParseHostDocument(text, "fuzz", kind, &document, &error)) {
            if (error.empty()) std::abort();
            const std::string line = invoiceprint::JsonFailureLine(2, error);
            if (line.empty() || line.back() != '\n' || !invoiceprint::Json::accept(line)) std::abort();
            continue;
        }
        // The texts as they came, raw, the way a --json answer may quote them.
        invoiceprint::Json quoted = invoiceprint::Json::array();
        for (const auto &value : document.values) quoted.push_back(value.first + "=" + value.second);
        if (!invoiceprint::Json::accept(invoiceprint::JsonLine(quoted))) std::abort();
        IPrintData *library = invoiceprint::NewPrintDocument();
        if (library == nullptr) continue;
        if (invoiceprint::FillPrintData(document, library) &&
            library->GetRowCount() != static_cast<int>(document.rows.size())) {
            std::abort();
        }
        library->Release();
    }
    return 0;
}
