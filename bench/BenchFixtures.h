// What the benchmarks share: the example templates (the variable-length one allowed 250 detail
// lines so a hundred items fit on one invoice), invoice holders of n items, and a template file.
#ifndef INVOICEPRINT_BENCH_BENCHFIXTURES_H
#define INVOICEPRINT_BENCH_BENCHFIXTURES_H

#include <atomic>
#include <memory>
#include <string>
#include <thread>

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

// A printer's end of a serial line: a pseudo-terminal whose master is read, as fast as bytes
// arrive, on a thread of its own for as long as the object lives.
class PtyReader {
public:
    PtyReader();
    ~PtyReader();
    PtyReader(const PtyReader &) = delete;
    PtyReader &operator=(const PtyReader &) = delete;
    bool ok() const { return master_ >= 0; }
    // The host's name for the line ("COM:/dev/pts/N").
    std::string DeviceName() const { return "COM:" + name_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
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
