// What the benchmarks share: the example templates (the variable-length one allowed 250 detail
// lines so a hundred items fit on one invoice), invoice holders of n items, and a template file.
#ifndef INVOICEPRINT_BENCH_BENCHFIXTURES_H
#define INVOICEPRINT_BENCH_BENCHFIXTURES_H

#include <memory>
#include <string>

#include "data/InvoiceCheckData.h"
#include "data/InvoiceData.h"
#include "data/Records.h"
#include "invoiceprint/InvoicePrint.h"

namespace bench {

// The bytes of examples/<name>.
std::string ExampleTemplate(const std::string &name);
// The variable-length example with 最大打印行数 = maxLines.
std::string LongRollTemplate(int maxLines = 250);

// Writes text to a temporary file that lives as long as the object.
class TemplateFile {
public:
    explicit TemplateFile(const std::string &text);
    ~TemplateFile();
    TemplateFile(const TemplateFile &) = delete;
    TemplateFile &operator=(const TemplateFile &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// An invoice of n items with every header value set, read and packed as PrintInvoice does (the
// issue date packed as the print job packs it).
class BenchInvoice {
public:
    explicit BenchInvoice(int items);
    const invoiceprint::InvoiceRecord &record() const { return record_; }

private:
    invoiceprint::CInvoiceData data_;
    invoiceprint::InvoiceRecord record_{};
};

// The nine header values of an invoice and n rows of four keys, through the host's operations.
void FillInvoiceDocument(IPrintData &document, int rows);

// Adds n items to a check holder (the shared check-item table).
void AddCheckItems(invoiceprint::CInvoiceCheckData &data, int items);

}  // namespace bench

#endif  // INVOICEPRINT_BENCH_BENCHFIXTURES_H
