// What one change in the designer costs the server: the edit applied in place, the page composed
// by the library and drawn as PNG, lint run, and the whole answer as the page receives it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "design/DesignSession.h"
#include "lint/TemplateLint.h"
#include "support/TestFiles.h"

namespace invoiceprint {
namespace {

struct DesignFixture {
    DesignFixture() {
        text = testsupport::ReadFile(std::string(IP_SOURCE_DIR) + "/examples/invoice-fixed.ini");
        std::string error;
        ReadHostDocumentFile(std::string(IP_SOURCE_DIR) + "/examples/invoice.json", DocumentKind::Invoice, &invoice, &error);
        ReadHostDocumentFile(std::string(IP_SOURCE_DIR) + "/examples/summary.json", DocumentKind::Summary, &summary, &error);
        path = dir.Write("form.ini", text);
        std::filesystem::create_directory(dir.File("work"));
    }
    testsupport::TempDir dir;
    std::string text, path;
    HostDocument invoice, summary;
};

const char kMoveEdit[] =
    "{\"block\":0,\"edits\":[{\"block\":0,\"section\":\"收款单位\",\"key\":\"列\",\"value\":\"15\"},"
    "{\"block\":0,\"section\":\"收款单位\",\"key\":\"行\",\"value\":\"5\"}]}";

void BM_DesignEditInPlace(benchmark::State &state) {
    DesignFixture fixture;
    const std::vector<TemplateEdit> edits = {{0, "收款单位", "列", "15"}, {0, "收款单位", "行", "5"}};
    std::string out, error;
    for (auto _ : state) {
        ApplyTemplateEdits(fixture.text, edits, &out, &error);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DesignEditInPlace)->Unit(benchmark::kMicrosecond);

void BM_DesignComposePage(benchmark::State &state) {
    DesignFixture fixture;
    PreviewComposer composer(fixture.dir.File("work"), fixture.invoice, fixture.summary, PngOptions());
    for (auto _ : state) benchmark::DoNotOptimize(composer.Compose(fixture.text, 0).png.size());
}
BENCHMARK(BM_DesignComposePage)->Unit(benchmark::kMillisecond);

void BM_DesignLint(benchmark::State &state) {
    DesignFixture fixture;
    for (auto _ : state) benchmark::DoNotOptimize(LintTemplateText(fixture.text).size());
}
BENCHMARK(BM_DesignLint)->Unit(benchmark::kMicrosecond);

// The answer to one drag, as the server sends it (JSON with the PNG inside).
void BM_DesignAnswerOneChange(benchmark::State &state) {
    DesignFixture fixture;
    DesignSession session(fixture.path, fixture.text, fixture.dir.File("work"), fixture.invoice, fixture.summary,
                          PngOptions());
    for (auto _ : state) benchmark::DoNotOptimize(session.Compose(kMoveEdit).body.dump().size());
}
BENCHMARK(BM_DesignAnswerOneChange)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace invoiceprint
