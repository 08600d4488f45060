// The template-and-document input of the page targets, and the pieces they share.
//
// Input: template text, the separator line "----document----", then the document one line each:
//   !N=V          property N := V (decimal)
//   @a|b|c|d      a row with name a, quantity b, unit price c, amount d
//   +key=value    a further key of the row above
//   key=value     a simple value (key and value as GBK bytes)
// The template is loaded through the engine from a file of the process's own, as command 8 does.
#ifndef INVOICEPRINT_FUZZ_FUZZDOCUMENT_H
#define INVOICEPRINT_FUZZ_FUZZDOCUMENT_H

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "common/GbkLiterals.h"
#include "data/PrintData.h"
#include "data/PrintRow.h"
#include "engine/BillPrinter.h"
#include "engine/PageCompaction.h"
#include "layout/PageLayout.h"
#include "support/RecordingEnv.h"

namespace fuzzsupport {

constexpr std::string_view kDocumentSeparator = "\n----document----\n";
// A template file is under 10240 bytes; a document of a hundred rows fits in 8 KB.
constexpr size_t kMaxTemplate = 10239;
constexpr size_t kMaxDocument = 8192;

struct PageInput {
    std::string templateText;
    std::string document;
};

// false when the input is too large to be a template and a document.
inline bool SplitPageInput(const uint8_t *data, size_t size, PageInput *input) {
    if (size > kMaxTemplate + kMaxDocument + kDocumentSeparator.size()) return false;
    std::vector<std::string> parts = SplitInput(data, size, kDocumentSeparator, 2);
    input->templateText = parts[0];
    input->document = parts.size() > 1 ? parts[1] : std::string();
    return input->templateText.size() <= kMaxTemplate && input->document.size() <= kMaxDocument;
}

// The path of a file this process rewrites for every input.
inline const std::string &TemplateFilePath() {
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "ip-fuzz-template-XXXXXX").string();
        const int fd = mkstemp(&pattern[0]);
        if (fd < 0) std::abort();
        close(fd);
        std::atexit([] { std::remove(TemplateFilePath().c_str()); });
        return pattern;
    }();
    return path;
}

inline const std::string &WriteTemplateFile(const std::string &text) {
    std::ofstream out(TemplateFilePath(), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return TemplateFilePath();
}

// Fills an empty document from the lines of the input's document part. A row is added when the
// next row starts or the lines end, so "+key=value" lines after a row's "@" line give it further
// keys of any name.
inline void FillDocument(const std::string &text, invoiceprint::CPrintData &document) {
    IPrintRow *row = nullptr;
    auto addPending = [&] {
        if (row != nullptr) document.AddRow(row);
        row = nullptr;
    };
    for (std::string_view line : Lines(text)) {
        if (line.empty()) continue;
        const std::string rest(line.substr(1));
        const size_t eq = rest.find('=');
        if (line[0] == '!') {
            if (eq == std::string::npos) continue;
            document.SetProperty(std::atoi(rest.substr(0, eq).c_str()), std::atoi(rest.substr(eq + 1).c_str()));
        } else if (line[0] == '@') {
            addPending();
            row = document.NewRow();
            if (row == nullptr) continue;
            const char *keys[] = {invoiceprint::gbk::kKeyItemName, invoiceprint::gbk::kKeyItemQuantity,
                                  invoiceprint::gbk::kKeyItemUnitPrice, invoiceprint::gbk::kKeyItemAmount};
            std::vector<std::string> fields =
                SplitInput(reinterpret_cast<const uint8_t *>(rest.data()), rest.size(), "|", 4);
            for (size_t i = 0; i < fields.size(); ++i) row->SetValue(keys[i], fields[i].c_str());
        } else if (line[0] == '+') {
            if (row != nullptr && eq != std::string::npos) {
                row->SetValue(rest.substr(0, eq).c_str(), rest.substr(eq + 1).c_str());
            }
        } else {
            const size_t at = line.find('=');
            if (at == std::string_view::npos) continue;
            document.SetValue(std::string(line.substr(0, at)).c_str(), std::string(line.substr(at + 1)).c_str());
        }
    }
    addPending();
}

// A layout result must be a page length within the buffer or one of the four codes; the page
// then compacts to no more bytes than it had, with zeros after them.
inline void CheckLayoutAndCompact(const invoiceprint::PageLayout &layout, std::vector<uint8_t> &page, int lineWidth) {
    if (!layout.ok()) {
        if (layout.length != 0) std::abort();
        return;
    }
    const int composed = layout.length;
    if (composed > static_cast<int>(page.size())) std::abort();
    const int sent = invoiceprint::CompactPageLines(page.data(), composed, lineWidth);
    if (sent < 0 || sent > composed) std::abort();
    // Without a line width there is nothing to compact: the page is refused as empty and left
    // as it was (the job tells the operator and sends nothing of it).
    if (lineWidth < 1) {
        if (sent != 0) std::abort();
        return;
    }
    for (int i = sent; i < composed; ++i) {
        if (page[static_cast<size_t>(i)] != 0) std::abort();
    }
}

// What the page targets do with every input: split it, start from a clean process, load the
// template through an engine as command 8 does, fill the document and hand both to run. Returns
// without running when the input is too large or the template does not load.
inline void RunPageInput(const uint8_t *data, size_t size,
                         const std::function<void(const invoiceprint::CPrintData &, invoiceprint::CBillPrinter &)> &run) {
    PageInput input;
    if (!SplitPageInput(data, size, &input)) return;
    ResetProcessState();
    invoiceprint::RecordingEnv env;
    invoiceprint::CBillPrinter printer(&env);
    if (printer.LoadTemplate(WriteTemplateFile(input.templateText).c_str()) != 1) return;
    try {
        invoiceprint::CPrintData document;
        FillDocument(input.document, document);
        run(document, printer);
    } catch (const std::bad_alloc &) {
        // The host interface turns this into its failure result; nothing to look at here.
    }
}

}  // namespace fuzzsupport

#endif  // INVOICEPRINT_FUZZ_FUZZDOCUMENT_H
