// Template load, page layouts, compaction and the invoice check, on the example templates.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "data/RecordPacking.h"
#include "data/SummaryData.h"
#include "engine/BillPrinter.h"
#include "engine/PageCompaction.h"
#include "layout/InvoicePage.h"
#include "support/RecordingEnv.h"
#include "template/PrintTemplate.h"
#include "layout/SummaryPage.h"
#include "template/TemplateLoader.h"

namespace {

using namespace invoiceprint;

void LoadOrSkip(benchmark::State &state, const std::string &text) {
    if (LoadTemplateText(text.data(), static_cast<int>(text.size())) != 0) state.SkipWithError("template does not load");
}

// The example fixed-length template (7 KB, three blocks, 39 sections) into a configuration.
void BM_LoadTemplateText(benchmark::State &state) {
    const std::string text = bench::ExampleTemplate("invoice-fixed.ini");
    PrintTemplate target{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadTemplateText(text.data(), static_cast<int>(text.size()), &target));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadTemplateText);

// Command 8 as the engine runs it: the whole-file read, then the load.
void BM_LoadTemplateFile(benchmark::State &state) {
    const bench::TemplateFile file(bench::ExampleTemplate("invoice-fixed.ini"));
    RecordingEnv env;
    CBillPrinter printer(&env);
    for (auto _ : state) benchmark::DoNotOptimize(printer.LoadTemplate(file.path().c_str()));
}
BENCHMARK(BM_LoadTemplateFile);

// One copy of an invoice of n items on the roll template, into the job's page buffer.
void BM_ComposeInvoicePage(benchmark::State &state) {
    LoadOrSkip(state, bench::LongRollTemplate());
    const bench::BenchInvoice invoice(static_cast<int>(state.range(0)));
    std::vector<uint8_t> page(kPageBufferSize);
    PageLayout composed;
    for (auto _ : state) {
        std::memset(page.data(), 0, page.size());
        composed = ComposeInvoicePage(TheTemplate(), invoice.record(), page.data(), kPageBufferSize, 1);
        benchmark::DoNotOptimize(composed);
    }
    if (!composed.ok()) state.SkipWithError("layout failed");
    state.counters["page_bytes"] = composed.length;
}
BENCHMARK(BM_ComposeInvoicePage)->Arg(1)->Arg(20)->Arg(100);

// Compaction of the 100-item page (each iteration restores the composed page first).
void BM_CompactPageLines(benchmark::State &state) {
    LoadOrSkip(state, bench::LongRollTemplate());
    const bench::BenchInvoice invoice(100);
    std::vector<uint8_t> composed(kPageBufferSize), page(kPageBufferSize);
    const PageLayout laid = ComposeInvoicePage(TheTemplate(), invoice.record(), composed.data(), kPageBufferSize, 1);
    if (!laid.ok()) state.SkipWithError("layout failed");
    const int length = laid.length;
    int sent = 0;
    for (auto _ : state) {
        std::memcpy(page.data(), composed.data(), static_cast<size_t>(length));
        sent = CompactPageLines(page.data(), length, TheTemplate().invoice.lineWidth);
        benchmark::DoNotOptimize(sent);
    }
    state.counters["page_bytes"] = length;
    state.counters["sent_bytes"] = sent;
}
BENCHMARK(BM_CompactPageLines);

// The invoice check of 100 items: on the roll (one invoice, every trial layout longer than the
// last), on the fixed form (split into invoices of six items), and on a roll of 100 detail rows
// where the last item's long name takes the 101st (the check fails there, at the last item).
void BM_CheckInvoice(benchmark::State &state) {
    const int kind = static_cast<int>(state.range(0));
    const std::string text = kind == 0   ? bench::ExampleTemplate("invoice-fixed.ini")
                             : kind == 1 ? bench::LongRollTemplate()
                                         : bench::LongRollTemplate(100);
    const bench::TemplateFile file(text);
    RecordingEnv env;
    CBillPrinter printer(&env);
    if (printer.LoadTemplate(file.path().c_str()) != 1) state.SkipWithError("template does not load");
    CInvoiceCheckData data;
    bench::AddCheckItems(data, kind == 2 ? 99 : 100);
    // Wider than the name column: the numbers go on a row of their own.
    if (kind == 2) data.AddItem("ABCDEFGHIJKLMNOPQR", "2", "25.00", "50.00");
    data.SingleInvoiceLimit = 100000000;
    data.CumulativeLimit = 1000000000;
    data.InvoicesRemaining = 100;
    InvoiceCheckRecord limits;
    PackCheckRecord(limits, data);
    CheckResult result = CheckResult::Passed;
    for (auto _ : state) {
        result = printer.CheckInvoice(data.ItemList(), limits);
        benchmark::DoNotOptimize(result);
    }
    if (result != (kind == 2 ? CheckResult::TooLong : CheckResult::Passed)) state.SkipWithError("unexpected check result");
    static const char *const kLabels[] = {"fixed form, six items an invoice", "roll, one invoice",
                                          "roll, the last item does not fit"};
    state.SetLabel(kLabels[kind]);
}
BENCHMARK(BM_CheckInvoice)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// A summary report of the first layout of the fixed example.
void BM_ComposeSummaryPage(benchmark::State &state) {
    LoadOrSkip(state, bench::ExampleTemplate("invoice-fixed.ini"));
    CSummaryData data;
    data.NormalCount = 120;
    data.NormalAmountFen = 1523050;
    data.RefundCount = 2;
    data.RefundAmountFen = 12000;
    data.VoidCount = 3;
    data.FirstInvoiceNo = 1001;
    data.LastInvoiceNo = 1120;
    data.PeriodStart = "20240301";
    data.PeriodEnd = "20240331";
    data.TaxpayerName = "\xB1\xB1\xBE\xA9\xCA\xD0\xBA\xA3\xB5\xED\xC7\xF8";
    data.TaxNo = "110108123456789";
    data.MachineNo = "0000123456789012";
    data.InvoiceCode = "00000000011001000123";
    data.StatTime = "2024-04-01 08:30";
    SummaryRecord record;
    PackSummaryRecord(record, data);
    std::vector<uint8_t> page(kPageBufferSize);
    PageLayout composed;
    for (auto _ : state) {
        std::memset(page.data(), 0, page.size());
        composed = ComposeSummaryPage(TheTemplate(), record, page.data(), kPageBufferSize);
        benchmark::DoNotOptimize(composed);
    }
    if (!composed.ok()) state.SkipWithError("layout failed");
}
BENCHMARK(BM_ComposeSummaryPage);

}  // namespace
