// Whole invoice pages laid out with the example templates, compared byte for byte with the
// reviewed pages in tests/golden/pages. IP_UPDATE_GOLDEN=1 rewrites the pages and fails (review each
// one with iconv -f GBK -t UTF-8 before committing it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "layout/InvoicePage.h"
#include "layout/InvoicePageFixtures.h"
#include "support/GoldenFiles.h"
#include "template/TemplateLoader.h"

namespace invoiceprint {
namespace {

using test::InvoiceFixture;

// Describes one golden page. The page name serves both as the failure trace and as the file name,
// so "fixed-normal" is compared with pages/fixed-normal.txt.
struct GoldenCase {
    const char *page;
    const char *templateFile;
    // With 1 the template's command rows go into a fixed-length page, with 2 they are left out;
    // the first two cases differ in this value alone.
    uint8_t insertCommands;
    std::function<void(InvoiceFixture &)> fill;
};

// Loads the template into the process-wide TheTemplate() and composes from there. The text comes
// back without its closing NUL. *result receives the length with the NUL counted, or the negative
// failure code, in which case the text is empty.
std::string Compose(const std::string &templateFile, InvoiceFixture &invoice, uint8_t insertCommands, int *result) {
    // Starts from zero so that a setting the example leaves out cannot carry over from the case
    // before.
    TheTemplate() = PrintTemplate{};
    std::string text = test::ReadWholeFile(std::string(IP_SOURCE_DIR) + "/examples/" + templateFile);
    EXPECT_EQ(LoadTemplateText(text.data(), static_cast<int>(text.size())), 0) << templateFile;
    std::vector<uint8_t> buffer(18432, 0);
    const PageLayout composed =
        ComposeInvoicePage(TheTemplate(), invoice.Record(), buffer.data(), static_cast<int>(buffer.size()), insertCommands);
    *result = composed.ok() ? composed.length : static_cast<int>(composed.failure);
    // A result of zero or less must leave here: result - 1 would turn into a huge size_t in the
    // next line.
    if (*result <= 0) return std::string();
    return std::string(reinterpret_cast<const char *>(buffer.data()), static_cast<size_t>(*result - 1));
}

// Amounts are in hundredths: 600 + 1440 + 2500 gives the 4540 that fixed-normal passes to Total().
void Items(InvoiceFixture &f) {
    f.Item("铅笔", "12", "0.50", 600).Item("笔记本A5", "3", "4.80", 1440).Item("打印纸", "1", "25.00", 2500);
}

const GoldenCase kCases[] = {
    {"fixed-normal", "invoice-fixed.ini", 2, [](InvoiceFixture &f) { Items(f); f.Typical().Total(4540); }},
    {"fixed-commands", "invoice-fixed.ini", 1, [](InvoiceFixture &f) { Items(f); f.Typical().Total(4540); }},
    {"fixed-long-name", "invoice-fixed.ini", 2,
     [](InvoiceFixture &f) {
         // Eleven characters make a 22-byte GBK name. The total is given by hand and has to follow
         // the items: 3000 + 100.
         f.Typical().Item("高级中性笔芯黑色十支装", "2", "15.00", 3000).Item("橡皮", "1", "1.00", 100).Total(3100);
     }},
    {"fixed-overflow", "invoice-fixed.ini", 2,
     [](InvoiceFixture &f) {
         f.Typical().Item("复印纸", "123456789012", "0.10", 12345679).Item("胶水", "1", "3.50", 350).Total(12346029);
     }},
    {"fixed-refund", "invoice-fixed.ini", 2, [](InvoiceFixture &f) { Items(f); f.Typical().Kind(2).Total(4540); }},
    {"fixed-void", "invoice-fixed.ini", 2, [](InvoiceFixture &f) { Items(f); f.Typical().Kind(3).Total(0); }},
    {"fixed-electronic-stub", "invoice-fixed.ini", 2,
     [](InvoiceFixture &f) { Items(f); f.Typical().Copy(2).Total(4540); }},
    {"variable-first-copy", "invoice-variable.ini", 2,
     [](InvoiceFixture &f) { Items(f); f.Typical().Total(4540).NotReimbursable(); }},
    {"variable-later-copy", "invoice-variable.ini", 2,
     [](InvoiceFixture &f) { Items(f); f.Typical().Copy(3).Total(4540).NotReimbursable(); }},
    {"variable-long-names", "invoice-variable.ini", 1,
     [](InvoiceFixture &f) {
         // 4540 from Items() plus 15000 for the extra item makes the total of 19540.
         Items(f);
         f.Typical()
             .Payee("星海市第一百货商店股份有限公司文具用品经营部门市")
             .Payer("海滨区实验小学教务处图书资料室及学生活动中心")
             .Item("高级中性笔芯黑色十支装", "100", "1.50", 15000)
             .Total(19540);
     }},
};

TEST(InvoicePageGoldenTest, PagesMatchTheReviewedPages) {
    const bool update = testsupport::GoldenRewriteRequested("IP_UPDATE_GOLDEN");
    for (const GoldenCase &c : kCases) {
        SCOPED_TRACE(c.page);
        InvoiceFixture invoice;
        c.fill(invoice);
        int result = 0;
        std::string page = Compose(c.templateFile, invoice, c.insertCommands, &result);
        // Ends the whole test at the first page that fails to compose, before the rewrite below
        // could store an empty page as golden.
        ASSERT_GT(result, 0);
        const std::string path = std::string(IP_GOLDEN_DIR) + "/pages/" + c.page + ".txt";
        if (update) {
            testsupport::RewriteGolden("IP_UPDATE_GOLDEN", path, page);
            continue;
        }
        std::string golden = test::ReadWholeFile(path);
        EXPECT_EQ(page, golden) << "composed:\n" << test::ShowPage(page) << "reviewed:\n" << test::ShowPage(golden);
    }
}

// The layout reads only the template it is given: each page laid out with a configuration of its
// own is the reviewed page, whatever the process's configuration holds, and that stays untouched.
TEST(InvoicePageGoldenTest, LaidOutWithTheTemplateItIsGiven) {
    TheTemplate() = PrintTemplate{};
    const std::string other = test::ReadWholeFile(std::string(IP_SOURCE_DIR) + "/examples/invoice-variable.ini");
    ASSERT_EQ(LoadTemplateText(other.data(), static_cast<int>(other.size())), 0);
    // Snapshot taken once the variable-length template is loaded, so the fixed-length cases run
    // while the process-wide template differs from their own.
    auto before = std::make_unique<PrintTemplate>(TheTemplate());
    for (const GoldenCase &c : kCases) {
        SCOPED_TRACE(c.page);
        // Loading into own must leave TheTemplate() alone too; the memcmp at the end of the loop
        // covers this load as well as the layout.
        auto own = std::make_unique<PrintTemplate>();
        const std::string text = test::ReadWholeFile(std::string(IP_SOURCE_DIR) + "/examples/" + c.templateFile);
        ASSERT_EQ(LoadTemplateText(text.data(), static_cast<int>(text.size()), own.get()), 0);
        InvoiceFixture invoice;
        c.fill(invoice);
        std::vector<uint8_t> buffer(18432, 0);
        const PageLayout composed =
            ComposeInvoicePage(*own, invoice.Record(), buffer.data(), static_cast<int>(buffer.size()), c.insertCommands);
        ASSERT_TRUE(composed.ok());
        const int result = composed.length;
        ASSERT_GT(result, 0);
        const std::string page(reinterpret_cast<const char *>(buffer.data()), static_cast<size_t>(result - 1));
        EXPECT_EQ(page, test::ReadWholeFile(std::string(IP_GOLDEN_DIR) + "/pages/" + c.page + ".txt"));
        // Compared after each case, so that the trace names the one that changed the process-wide
        // template.
        EXPECT_EQ(std::memcmp(before.get(), &TheTemplate(), sizeof(PrintTemplate)), 0);
    }
}

}  // namespace
}  // namespace invoiceprint
