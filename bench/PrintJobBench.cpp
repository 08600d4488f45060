// A whole print job on a pseudo-terminal with the real pauses, against its own schedule: the sum
// of the pauses the job asks for (one of 50 ms after every 11-byte chunk). Reported as
// wall / schedule; everything above 1 is the time spent writing, draining and laying out.
// Beside it the same job into a capture file, which takes its bytes at once: no pause is asked
// for, and the wall time is the layout and the writes alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "BenchFixtures.h"
#include "engine/BillPrinter.h"
#include "platform/Env.h"

namespace {

using namespace invoiceprint;

// The default Env, adding up the pauses it is asked for.
class ScheduleEnv : public EnvWrapper {
public:
    ScheduleEnv() : EnvWrapper(Env::Default()) {}
    void Pause(uint32_t ms) override {
        scheduledMs += ms;
        target()->Pause(ms);
    }
    void OperatorMessage(const char *, int) override { ++messages; }

    uint64_t scheduledMs = 0;
    int messages = 0;
};

// The three-copy invoice of the fixed example, three items, printed to the device of name.
void PrintJobOn(benchmark::State &state, const std::string &name) {
    const bench::TemplateFile file(bench::ExampleTemplate("invoice-fixed.ini"));
    ScheduleEnv env;
    CBillPrinter printer(&env);
    if (printer.LoadTemplate(file.path().c_str()) != 1 || printer.OpenDevice(name) != 1) {
        state.SkipWithError("cannot set up the printer");
        return;
    }
    double wallMs = 0;
    for (auto _ : state) {
        bench::BenchInvoice invoice(3);
        InvoiceRecord record = invoice.record();
        const auto start = std::chrono::steady_clock::now();
        if (printer.PrintInvoice(record, 1) != 1) state.SkipWithError("job failed");
        wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double scheduleMs = static_cast<double>(env.scheduledMs);
    state.counters["schedule_ms"] = scheduleMs / static_cast<double>(state.iterations());
    state.counters["wall_ms"] = wallMs / static_cast<double>(state.iterations());
    state.counters["wall_per_schedule"] = scheduleMs > 0 ? wallMs / scheduleMs : 0;
}

// On a serial line: paced, 50 ms after every chunk.
void BM_PrintJobOnPseudoTerminal(benchmark::State &state) {
    bench::PtyReader line;
    if (!line.ok()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    PrintJobOn(state, line.DeviceName());
}
BENCHMARK(BM_PrintJobOnPseudoTerminal)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same job into a capture file (LPT:<file>, emptied at the open and written on from job to job).
void BM_PrintJobToCaptureFile(benchmark::State &state) {
    const bench::TemplateFile capture("");
    PrintJobOn(state, "LPT:" + capture.path());
}
BENCHMARK(BM_PrintJobToCaptureFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
