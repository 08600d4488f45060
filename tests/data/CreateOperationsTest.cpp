// The create operations hand out live, empty documents that outlive the object that made them.
#include <gtest/gtest.h>

#include "api/InvoicePrintObject.h"
#include "data/DocumentRegistry.h"
#include "data/PrintData.h"

namespace invoiceprint {
namespace {

TEST(CreateOperationsTest, DocumentsAreLiveEmptyAndOutliveTheObject) {
    CInvoicePrint *printer = CInvoicePrint::Create();
    ASSERT_NE(printer, nullptr);
    IPrintData *documents[] = {printer->CreateCheckData(), printer->CreateInvoiceData(), printer->CreateSummaryData()};
    printer->Release();

    for (IPrintData *document : documents) {
        ASSERT_NE(document, nullptr);
        CPrintData *inner = FindLiveDocument(document);
        ASSERT_EQ(static_cast<IPrintData *>(inner), document);
        EXPECT_EQ(document->GetRowCount(), 0);
        EXPECT_EQ(inner->CountRows(), 0);
        EXPECT_EQ(inner->Properties().CopyMode, 1);
        document->SetValue("k", "v");  // still usable after the object is gone
        EXPECT_STREQ(inner->GetValue("k"), "v");
    }
    EXPECT_NE(documents[0], documents[1]);
    EXPECT_NE(documents[1], documents[2]);
    for (IPrintData *document : documents) document->Release();
}

}  // namespace
}  // namespace invoiceprint
