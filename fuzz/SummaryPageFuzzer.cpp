// A template and a summary document through the summary path into a memory page: read and
// packed as PrintSummary does, laid out with the layout its kind selects into a page buffer of
// exactly the job's size, and compacted.
#include <vector>

#include "FuzzDocument.h"
#include "data/DocumentReaders.h"
#include "data/RecordPacking.h"
#include "data/SummaryData.h"
#include "template/PrintTemplate.h"
#include "layout/SummaryPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace invoiceprint;
    fuzzsupport::RunPageInput(data, size, [](const CPrintData &document, CBillPrinter &) {
        CSummaryData summary;
        ReadSummaryData(document, summary);
        SummaryRecord record;
        PackSummaryRecord(record, summary);
        std::vector<uint8_t> page(kPageBufferSize, 0);
        const PageLayout composed = ComposeSummaryPage(TheTemplate(), record, page.data(), kPageBufferSize);
        fuzzsupport::CheckLayoutAndCompact(composed, page, TheTemplate().invoice.lineWidth);
    });
    return 0;
}
