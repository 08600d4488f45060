// Print-data documents as a host fills them and as PrintInvoice and the check read them back.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchFixtures.h"
#include "common/GbkLiterals.h"
#include "data/DocumentReaders.h"
#include "data/DocumentRegistry.h"
#include "data/InvoiceCheckData.h"
#include "data/InvoiceData.h"
#include "data/PrintData.h"

namespace {

using namespace invoiceprint;

struct Release {
    void operator()(IPrintData *document) const { document->Release(); }
};
using Document = std::unique_ptr<IPrintData, Release>;

// A document made, filled with n rows and released, as a host does for every invoice.
void BM_FillInvoiceDocument(benchmark::State &state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Document document(NewPrintDocument());
        bench::FillInvoiceDocument(*document, rows);
        benchmark::DoNotOptimize(document->GetRowCount());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_FillInvoiceDocument)->Arg(1)->Arg(20)->Arg(100)->Arg(1000);

// A filled document of n rows read into an invoice holder, as PrintInvoice reads it (the holder
// takes the first 100 rows).
void BM_ReadInvoiceDocument(benchmark::State &state) {
    Document document(NewPrintDocument());
    bench::FillInvoiceDocument(*document, static_cast<int>(state.range(0)));
    const CPrintData &inner = *FindLiveDocument(document.get());
    for (auto _ : state) {
        CInvoiceData data;
        ReadInvoiceData(inner, data);
        benchmark::DoNotOptimize(data.TotalFen);
    }
}
BENCHMARK(BM_ReadInvoiceDocument)->Arg(1)->Arg(20)->Arg(100)->Arg(1000);

// The same rows read into the check's holder (the shared check-item table), as CheckInvoice does.
void BM_ReadCheckDocument(benchmark::State &state) {
    Document document(NewPrintDocument());
    bench::FillInvoiceDocument(*document, static_cast<int>(state.range(0)));
    const CPrintData &inner = *FindLiveDocument(document.get());
    for (auto _ : state) {
        CInvoiceCheckData data;  // clears the shared table, as every check does
        benchmark::DoNotOptimize(ReadCheckData(inner, data));
    }
}
BENCHMARK(BM_ReadCheckDocument)->Arg(100)->Arg(1000);

}  // namespace
