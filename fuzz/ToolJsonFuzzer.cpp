// A JSON document as invoice-print reads it from a file, of each kind, and, when it parses, the
// library document filled from it. A parse either succeeds or says why; it never throws.
#include <cstdlib>
#include <string>

#include "HostDocument.h"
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
            continue;
        }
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
