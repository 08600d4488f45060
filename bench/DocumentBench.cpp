// Print-data documents as a host fills them and as PrintInvoice and the check read them back.
#include <benchmark/benchmark.h>

#include <memory>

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

// "办公用品": a Chinese item name, as a shop's items are.
constexpr const char kName[] = "\xB0\xEC\xB9\xAB\xD3\xC3\xC6\xB7";

// The nine header values of an invoice and n rows of four keys, through the host's operations.
void Fill(IPrintData &document, int rows) {
    document.SetValue(gbk::kKeyInvoiceNo, "12345");
    document.SetValue(gbk::kKeyMachineNo, "0000123456789012");
    document.SetValue(gbk::kKeyPayeeName, "\xB1\xB1\xBE\xA9\xCA\xD0\xC9\xCC\xB5\xEA");  // 北京市商店
    document.SetValue(gbk::kKeyTaxNo, "110108123456789");
    document.SetValue(gbk::kKeyIssueDate, "202403150930");
    document.SetValue(gbk::kKeyIssuer, "\xD5\xC5\xC8\xFD");  // 张三
    document.SetValue(gbk::kKeyPayerName, "\xB8\xF6\xC8\xCB");  // 个人
    document.SetValue(gbk::kKeyTotal, "5000.00");
    document.SetValue(gbk::kKeyFiscalCode, "12345678901234567890");
    for (int i = 0; i < rows; ++i) {
        IPrintRow *row = document.NewRow();
        row->SetValue(gbk::kKeyItemName, kName);
        row->SetValue(gbk::kKeyItemQuantity, "2");
        row->SetValue(gbk::kKeyItemUnitPrice, "25.00");
        row->SetValue(gbk::kKeyItemAmount, "50.00");
        document.AddRow(row);
    }
}

// A document made, filled with n rows and released, as a host does for every invoice.
void BM_FillInvoiceDocument(benchmark::State &state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Document document(NewPrintDocument());
        Fill(*document, rows);
        benchmark::DoNotOptimize(document->GetRowCount());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_FillInvoiceDocument)->Arg(1)->Arg(20)->Arg(100)->Arg(1000);

// A filled document of n rows read into an invoice holder, as PrintInvoice reads it (the holder
// takes the first 100 rows).
void BM_ReadInvoiceDocument(benchmark::State &state) {
    Document document(NewPrintDocument());
    Fill(*document, static_cast<int>(state.range(0)));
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
    Fill(*document, static_cast<int>(state.range(0)));
    const CPrintData &inner = *FindLiveDocument(document.get());
    for (auto _ : state) {
        CInvoiceCheckData data;  // clears the shared table, as every check does
        benchmark::DoNotOptimize(ReadCheckData(inner, data));
    }
}
BENCHMARK(BM_ReadCheckDocument)->Arg(100)->Arg(1000);

}  // namespace
