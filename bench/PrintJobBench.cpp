// A whole print job on a pseudo-terminal with the real pauses, against its own schedule: the sum
// of the pauses the job asks for (one of 50 ms after every 11-byte chunk). Reported as
// wall / schedule; everything above 1 is the time spent writing, draining and laying out.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "BenchFixtures.h"
#include "engine/BillPrinter.h"
#include "platform/Env.h"

#include "support/PseudoTerminal.h"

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

// The printer's end of the line, read as fast as bytes arrive.
class PtyReader {
public:
    PtyReader() {
        if (!testsupport::OpenRawPseudoTerminal(&master_, &slave_, &name_)) return;
        reader_ = std::thread([this] {
            char buffer[4096];
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                if (poll(&p, 1, 5) > 0 && read(master_, buffer, sizeof buffer) > 0) continue;
            }
        });
    }
    ~PtyReader() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    bool ok() const { return master_ >= 0; }
    std::string DeviceName() const { return "COM:" + name_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// The three-copy invoice of the fixed example, three items, on a serial line.
void BM_PrintJobOnPseudoTerminal(benchmark::State &state) {
    PtyReader line;
    if (!line.ok()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const bench::TemplateFile file(bench::ExampleTemplate("invoice-fixed.ini"));
    ScheduleEnv env;
    CBillPrinter printer(&env);
    if (printer.LoadTemplate(file.path().c_str()) != 1 || printer.OpenDevice(line.DeviceName()) != 1) {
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
BENCHMARK(BM_PrintJobOnPseudoTerminal)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
