// Four printers printing at once, each on its own thread and its own serial line (a
// pseudo-terminal), against one printer alone, through the host's interface (so with the locks a
// host meets) and with the real pauses of the page send. The printers share the template lock but hold it shared, so the four
// jobs overlap; four_over_one near 1 says they ran side by side, near 4 that they took turns.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchFixtures.h"
#include "api/InvoicePrintObject.h"

namespace {

using namespace invoiceprint;

struct ReleasePrinter {
    void operator()(CInvoicePrint *printer) const { printer->Release(); }
};
using Printer = std::unique_ptr<CInvoicePrint, ReleasePrinter>;

// A printer on the device of name, with the template loaded.
Printer OpenPrinter(const std::string &templatePath, const std::string &device) {
    Printer printer(CInvoicePrint::Create());
    if (!printer ||
        printer->ExecuteCommand(InvoicePrintLoadTemplate, reinterpret_cast<intptr_t>(templatePath.c_str()), 0) != 1 ||
        printer->ExecuteCommand(InvoicePrintSetDeviceName, reinterpret_cast<intptr_t>(device.c_str()), 0) != 1 ||
        printer->ExecuteCommand(InvoicePrintOpenDevice, 0, 0) != 1)
        return nullptr;
    return printer;
}

// The invoice of three items in one copy (the electronic stub): some 500 bytes, about 2.5 s.
int PrintOne(CInvoicePrint &printer) {
    IPrintData *document = printer.CreateInvoiceData();
    bench::FillInvoiceDocument(*document, 3);
    document->SetProperty(InvoicePrintCopyMode, 2);
    const int printed = printer.PrintInvoice(document);
    document->Release();
    return printed;
}

// Milliseconds for every printer to print one invoice, each on its own thread.
double PrintAtOnce(std::vector<Printer> &printers, bool *allPrinted) {
    std::vector<int> results(printers.size(), 0);
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < printers.size(); ++i)
        threads.emplace_back([&, i] { results[i] = PrintOne(*printers[i]); });
    for (std::thread &thread : threads) thread.join();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (int result : results) *allPrinted = *allPrinted && result == 1;
    return ms;
}

void BM_FourPrintersAtOnceAgainstOne(benchmark::State &state) {
    const bench::TemplateFile file(bench::ExampleTemplate("invoice-fixed.ini"));
    bench::PtyReader lines[5];
    std::vector<Printer> alone, four;
    alone.push_back(OpenPrinter(file.path(), lines[0].DeviceName()));
    for (int i = 1; i <= 4; ++i) four.push_back(OpenPrinter(file.path(), lines[i].DeviceName()));
    for (const auto *set : {&alone, &four})
        for (const Printer &printer : *set)
            if (!printer) {
                state.SkipWithError("cannot set up the printers");
                return;
            }
    double aloneMs = 0, fourMs = 0;
    bool allPrinted = true;
    for (auto _ : state) {
        aloneMs += PrintAtOnce(alone, &allPrinted);
        fourMs += PrintAtOnce(four, &allPrinted);
    }
    if (!allPrinted) state.SkipWithError("a job failed");
    const double n = static_cast<double>(state.iterations());
    state.counters["one_ms"] = aloneMs / n;
    state.counters["four_ms"] = fourMs / n;
    state.counters["four_over_one"] = aloneMs > 0 ? fourMs / aloneMs : 0;
    alone.clear();
    four.clear();
}
BENCHMARK(BM_FourPrintersAtOnceAgainstOne)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
