// A template and an invoice document through the print path into memory pages: the document read
// and packed as PrintInvoice does, the issue date packed as the print job does, each copy kind
// composed into a page buffer of exactly the job's size and compacted; then the same items
// through the invoice check on its trial buffer. Any write outside a buffer is a sanitizer
// report; a result outside the layout's codes, a compacted page longer than the page, or a break
// marked outside the items is a finding too.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzDocument.h"
#include "data/DocumentReaders.h"
#include "data/InvoiceCheckData.h"
#include "data/InvoiceData.h"
#include "data/RecordPacking.h"
#include "engine/BillPrinter.h"
#include "layout/InvoicePage.h"
#include "template/PrintTemplate.h"

namespace {

using namespace invoiceprint;

void ComposeCopies(const CPrintData &document) {
    CInvoiceData data;
    ReadInvoiceData(document, data);
    InvoiceRecord record;
    PackInvoiceRecord(record, data);

    for (uint8_t copyKind : {1, 3, 2}) {
        record.CopyKind = copyKind;
        std::vector<uint8_t> page(kPageBufferSize, 0);
        const PageLayout composed = ComposeInvoicePage(TheTemplate(), record, page.data(), kPageBufferSize, 1);
        fuzzsupport::CheckLayoutAndCompact(composed, page, TheTemplate().invoice.lineWidth);
    }
}

void Check(const CPrintData &document, CBillPrinter &printer) {
    CInvoiceCheckData data;
    ReadCheckData(document, data);
    InvoiceCheckRecord limits;
    PackCheckRecord(limits, data);
    const CheckItemList list = data.ItemList();
    const int result = static_cast<int>(printer.CheckInvoice(list, limits));
    if (result > 0 || result < static_cast<int>(CheckResult::NoInvoices)) std::abort();
    const CheckItem *table = CheckItemTable();
    for (int i = list.Count; i < kMaxItems; ++i) {
        if (table[i].EndsInvoice != 0) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzsupport::RunPageInput(data, size, [](const CPrintData &document, CBillPrinter &printer) {
        ComposeCopies(document);
        Check(document, printer);
    });
    return 0;
}
