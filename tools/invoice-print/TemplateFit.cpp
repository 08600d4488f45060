#include "TemplateFit.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "TextCodec.h"
#include "common/GbkLiterals.h"
#include "data/DocumentReaders.h"
#include "data/DocumentRegistry.h"
#include "data/InvoiceData.h"
#include "data/PrintData.h"
#include "data/RecordPacking.h"
#include "engine/BillPrinter.h"
#include "layout/InvoiceElements.h"
#include "layout/NumberText.h"
#include "template/PrintTemplate.h"
#include "template/TemplateLoader.h"

namespace invoiceprint {
namespace {

struct FitCheck {
    const char *key;      // UTF-8
    int kind;             // ElementKind
    const char *section;  // the template's section, UTF-8
};

const FitCheck kChecks[] = {
    {"机打号码", ElementInvoiceNo, "发票号"},   {"收款方名称", ElementPayee, "收款单位"},
    {"税号", ElementTaxNo, "税号"},             {"开票人", ElementCashier, "收款员"},
    {"付款方名称", ElementPayer, "付款单位"},   {"合计小写", ElementTotalFigures, "合计小写"},
};

std::string WithoutSpaces(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c != ' ') out += c;
    }
    return out;
}

template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// What the element is to print of the record, in the layout's own formats.
std::string ValueText(int kind, const InvoiceRecord &record) {
    NumberText text;
    switch (kind) {
    case ElementInvoiceNo: FormatInvoiceNo(record.InvoiceNo, text); return text.Text();
    case ElementPayee: return FieldText(record.PayeeName);
    case ElementTaxNo: return FieldText(record.TaxNo);
    case ElementCashier: return FieldText(record.Issuer);
    case ElementPayer: return FieldText(record.PayerName);
    case ElementTotalFigures: FormatTotalFigures(record.TotalFen, record.InvoiceKind == 2, text); return text.Text();
    default: return std::string();
    }
}

// The bytes other than blanks that one element puts on a page of its own, or false when it does
// not lay out at all (the print then fails and says so itself).
bool LaidOut(const PrintTemplate &config, int kind, const InvoiceRecord &record, std::string *printed) {
    std::vector<uint8_t> buffer(kPageBufferSize);
    PageRows rows;
    int rowCount = 0, used = 0;
    if (InitPageBuffer(config, buffer.data(), static_cast<int>(buffer.size()), rows, rowCount, used) < 0) return false;
    LayoutState state;
    if (LayoutInvoiceElement(config, rows, rowCount, state, kind, record) < 0) return false;
    printed->clear();
    for (int r = 1; r <= rowCount; ++r) {
        const TextRow row = rows.Row(r);
        if (row.bytes == nullptr) continue;
        *printed += WithoutSpaces(std::string(reinterpret_cast<const char *>(row.bytes), static_cast<size_t>(row.size)));
    }
    return true;
}

// The document packed into a record as the print packs it.
bool PackRecord(const HostDocument &document, CInvoiceData *holder, InvoiceRecord *record) {
    IPrintData *data = NewPrintDocument();
    if (data == nullptr) return false;
    const CPrintData *document_ = FindLiveDocument(data);
    const bool filled = document_ != nullptr && FillPrintData(document, data);
    if (filled) {
        ReadInvoiceData(*document_, *holder);
        PackInvoiceRecord(*record, *holder);
    }
    data->Release();
    return filled;
}

}  // namespace

std::vector<std::string> TemplateFitWarnings(const std::string &templateText, const HostDocument &document,
                                             const std::string &sourceName) {
    std::vector<std::string> warnings;
    // Laid out with a configuration of its own: the process's stays as it was.
    auto config = std::make_unique<PrintTemplate>();
    if (LoadTemplateText(templateText.data(), static_cast<int>(templateText.size()), config.get()) != 0) return warnings;
    CInvoiceData holder;
    InvoiceRecord record;
    std::memset(&record, 0, sizeof record);
    if (!PackRecord(document, &holder, &record)) return warnings;
    // Captions stand on an electronic stub and wherever the template prints them.
    record.CopyKind = record.CopyKind == 2 ? 2 : 1;
    for (const FitCheck &check : kChecks) {
        const std::string key = Gbk(check.key);
        bool given = false;
        for (const auto &value : document.values) given = given || value.first == key;
        if (!given) continue;
        const TemplateElement &element = config->invoice.elements[InvoiceElementIndex(check.kind)];
        if (element.col == 0 && element.row == 0) continue;  // not printed at all, by design
        const std::string value = ValueText(check.kind, record);
        std::string caption;
        if (CaptionsOn(*config, record)) caption = WithoutSpaces(FieldText(element.caption));
        std::string printed;
        if (!LaidOut(*config, check.kind, record, &printed)) continue;
        std::string part = printed.compare(0, caption.size(), caption) == 0 ? printed.substr(caption.size()) : printed;
        // An electronic stub's number carries the stub's mark after it.
        const std::string stub = gbk::kTxtElectronicStub;
        if (check.kind == ElementInvoiceNo && part.size() >= stub.size() &&
            part.compare(part.size() - stub.size(), stub.size(), stub) == 0) {
            part.erase(part.size() - stub.size());
        }
        if (part == WithoutSpaces(value)) continue;
        warnings.push_back(sourceName + ": values \"" + check.key + "\" \"" + GbkToUtf8Text(value) +
                           "\" does not fit [" + check.section + "] of the template, so \"" + GbkToUtf8Text(part) +
                           "\" is printed");
    }
    return warnings;
}

}  // namespace invoiceprint
