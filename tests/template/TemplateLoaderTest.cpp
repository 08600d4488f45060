// Cutting template texts into blocks and reading them into the configuration: which texts load,
// what each setting stores, and that a failed load changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/GbkLiterals.h"
#include "data/Records.h"
#include "support/JobFixtures.h"
#include "template/PrintTemplate.h"
#include "layout/SummaryPage.h"
#include "template/TemplateLoader.h"

namespace invoiceprint {
namespace {

using jobfixtures::Gbk;
using jobfixtures::TemplateText;

// A detail section that loads, for tests whose point lies elsewhere: a template without one is
// rejected. It stands last in the first block, so keys appended to it still belong to this
// section.
const char kDetails[] = "[项目明细]\n列=0\n行=10\n最大打印行数=6\n";
// The two summary blocks carry different titles, so a test can tell which block reached
// summaryLayout1 and which summaryLayout2.
const char kSummaryA[] = "[发票汇总]\n标题=甲\n是否打印标题=1\n[汇总标题]\n行=1\n宽度=40\n行数=1\n标题=汇总表甲\n";
const char kSummaryB[] = "[发票汇总]\n标题=乙\n";

// Joins three blocks, each closed by its own marker line. The defaults are summary blocks that
// load, so a test can vary the invoice block alone.
std::string Template(const std::string &block1, const std::string &block2 = kSummaryA,
                     const std::string &block3 = kSummaryB) {
    return TemplateText(block1 + "+++end\n" + block2 + "+++end\n" + block3 + "+++end\n");
}

// Without a target this replaces the configuration in force, which later tests in the same process
// then see; tests that pass their own PrintTemplate leave it alone.
int Load(const std::string &gbkText, PrintTemplate *target = &TheTemplate()) {
    return LoadTemplateText(gbkText.data(), static_cast<int>(gbkText.size()), target);
}

// Compares every byte, padding included, so it is stricter than a comparison field by field.
bool Same(const PrintTemplate &a, const PrintTemplate &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Utf8Field(const char *gbk) { return jobfixtures::Utf8(gbk); }

std::string ReadExample(const char *name) {
    return jobfixtures::ReadFile(std::string(IP_SOURCE_DIR) + "/examples/" + name);
}

// A configuration in force that every failing load below must leave alone.
const std::string &Baseline() {
    // Its title, width 44 and tax number differ from what the load cases set, so a load that got
    // only part of the way would show.
    static const std::string text =
        Template("[发票属性]\n标题=基准\n发票宽度=44\n黑标模式=1\n[税号]\n列=5\n行=3\n行数=1\n宽度=20\n" +
                 std::string(kDetails));
    return text;
}

struct LoadCase {
    const char *name;
    std::string text;  // GBK
    // 0 for a load that succeeds, negative for one that fails; the sign also decides whether the
    // configuration must stay unchanged.
    int expected;
};

class LoadTextTest : public ::testing::TestWithParam<LoadCase> {};

// Puts the baseline in force, takes a copy, loads the case and compares. The comparison works both
// ways: a failing case must leave every byte alone, and a successful one must change something, so
// a new case expected to load has to differ from the baseline.
TEST_P(LoadTextTest, LoadsOrLeavesTheConfigurationAlone) {
    ASSERT_EQ(Load(Baseline()), 0);
    auto before = std::make_unique<PrintTemplate>(TheTemplate());
    const LoadCase &c = GetParam();
    EXPECT_EQ(Load(c.text), c.expected);
    EXPECT_EQ(Same(TheTemplate(), *before), c.expected < 0) << "a load must replace all or nothing";
}

// maxLines is text, so a case can put any value behind the key.
std::string Details(const char *maxLines) {
    return std::string("[发票属性]\n发票宽度=40\n[项目明细]\n行=10\n最大打印行数=") + maxLines + "\n";
}

// The line limits are tested on both sides: 1 and 250 load, 0 and 251 do not. The other failures
// lack a block, have one that is empty or holds only tabs, leave out the detail section, or put
// the last marker directly behind a section header.
INSTANTIATE_TEST_SUITE_P(
    Loader, LoadTextTest,
    ::testing::Values(
        LoadCase{"Complete", Template(Details("6")), 0},
        LoadCase{"Empty", "", -1},
        LoadCase{"TwoMarkersOnly", TemplateText(Details("6") + "+++end\n" + kSummaryA + "+++end\n"), -1},
        LoadCase{"EmptyFirstBlock", TemplateText(std::string("+++end\n") + kSummaryA + "+++end\n" + kSummaryB +
                                                 "+++end\n"), -1},
        LoadCase{"EmptyThirdBlock", TemplateText(Details("6") + "+++end\n" + kSummaryA + "+++end\n+++end\n"), -1},
        LoadCase{"NothingAfterSecondMarker", TemplateText(Details("6") + "+++end\n" + kSummaryA + "+++end"), -1},
        LoadCase{"ThirdBlockWithoutLineEnd",
                 TemplateText(Details("6") + "+++end\n" + kSummaryA + "+++end\n") + Gbk("[发票汇总]+++end"), -1},
        LoadCase{"MaxLinesZero", Template(Details("0")), -1},
        LoadCase{"MaxLinesOne", Template(Details("1")), 0},
        LoadCase{"MaxLines250", Template(Details("250")), 0},
        LoadCase{"MaxLines251", Template(Details("251")), -1},
        LoadCase{"NoDetailSection", Template("[发票属性]\n发票宽度=40\n"), -1},
        LoadCase{"TabOnlyThirdBlock",
                 TemplateText(Details("6") + "+++end\n" + kSummaryA + "+++end\n") + "\t\t+++end", -1}),
    [](const ::testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.name); });

// Numbers too large for their field are not rejected: they keep their low bits, so the expected
// values below depend on each field's width and sign.
TEST(TemplateLoader, SettingsKeepTheirFieldWidths) {
    std::string text = Template(
        "[发票属性]\n标题=定长\n发票类型=300\n黑标模式=257\n发票宽度=48\n打印开始进退纸行数=300\n"
        "撕纸线黑标偏移量L=-5\n[发票号]\n列=70000\n行=2\n行数=-1\n宽度=65544\n标题=" + std::string(201, 'x') +
            "\n英文=No.\n[项目明细]\n列=1\n行=10\n最大打印行数=6\n排列顺序=12345\n金额对齐方式=2\n"
            "[命令]\n第3条=12,1B 40\n第4条=,1B 40\n第5条=1B 40\n第6条=\n第15条=x7,0x1B,0x40\n",
        "[发票汇总]\n标题=甲\n打印开始进退纸行数=300\n打印结束进退纸行数=-1\n[单位名称]\n列=9\n行=3\n行数=-1\n");
    ASSERT_EQ(Load(text), 0);
    const PrintTemplate &t = TheTemplate();
    EXPECT_EQ(Utf8Field(t.invoice.title), "定长");
    // 300 - 256 = 44 and 257 - 256 = 1 in one byte, while startFeedLines is wider and keeps 300.
    EXPECT_EQ(t.invoice.invoiceType, 44);
    EXPECT_EQ(t.invoice.blackMarkMode, 1);
    EXPECT_EQ(t.invoice.lineWidth, 48);
    EXPECT_EQ(t.invoice.startFeedLines, 300);
    EXPECT_EQ(t.invoice.tearMarkOffsetLow, -5);

    const TemplateElement &number = t.invoice.elements[1];
    // 70000 - 65536 = 4464, so the column has 16 bits; the width of 65544 comes down to 8.
    EXPECT_EQ(number.col, 4464);
    EXPECT_EQ(number.row, 2);
    EXPECT_EQ(number.lines, -1);
    EXPECT_EQ(number.width, 8);
    EXPECT_STREQ(number.caption, "");  // 201 bytes do not fit: the default, not a cut value
    EXPECT_STREQ(number.englishCaption, "No.");

    EXPECT_EQ(t.invoice.details.col, 1);
    EXPECT_EQ(t.detailStartRow, 10u);
    // The field holds four digits; 12345 ends as the same text as the default.
    EXPECT_STREQ(t.invoice.details.columnOrder, "1234");
    EXPECT_EQ(t.invoice.details.amountAlign, 2);

    // Entries count from 1 in the text and from 0 in the array, so 第3条 is commands[2]. The number
    // before the first comma is the row, the rest the bytes.
    EXPECT_EQ(t.invoice.commands[2].row, 12);
    EXPECT_STREQ(t.invoice.commands[2].bytesText, "1B 40");
    // Entry 4 has nothing before its comma, entry 5 has no comma and entry 6 is empty; each is
    // dropped whole, row and bytes.
    for (int i : {3, 4, 5}) {
        EXPECT_EQ(t.invoice.commands[i].row, 0) << "entry " << i + 1;
        EXPECT_STREQ(t.invoice.commands[i].bytesText, "") << "entry " << i + 1;
    }
    // Unlike entry 4 there is text before the comma, so the row reads as 0 but the bytes are kept.
    EXPECT_EQ(t.invoice.commands[14].row, 0);  // no leading digits
    EXPECT_STREQ(t.invoice.commands[14].bytesText, "0x1B,0x40");

    // The summary's feed counts are a single unsigned byte, unlike the invoice's: 300 becomes 44
    // and -1 becomes 255.
    EXPECT_EQ(t.summaryLayout1.startFeedLines, 44);
    EXPECT_EQ(t.summaryLayout1.endFeedLines, 255);
    EXPECT_EQ(t.summaryLayout1.elements[1].col, 9);
    EXPECT_EQ(t.summaryLayout1.elements[1].lines, -1);
    EXPECT_EQ(Utf8Field(t.summaryLayout2.title), "乙");
}

// A key that is present but empty stays empty; only the missing key and the five-digit value give
// 1234.
TEST(TemplateLoader, ColumnOrderDefaultsOnlyWhenMissingOrTooLong) {
    struct {
        const char *line;
        const char *expected;
    } cases[] = {{"排列顺序=2143\n", "2143"}, {"排列顺序=\n", ""}, {"排列顺序=12345\n", "1234"}, {"", "1234"}};
    for (const auto &c : cases) {
        PrintTemplate t{};
        ASSERT_EQ(Load(Template(std::string(kDetails) + c.line), &t), 0);
        EXPECT_STREQ(t.invoice.details.columnOrder, c.expected) << c.line;
    }
}

TEST(TemplateLoader, InvoiceBlockWithoutPropertiesLoadsAllZero) {
    PrintTemplate t{};
    // The fill makes any field the load fails to write stand out as non-zero.
    std::memset(&t, 0x5A, sizeof t);  // whatever was there before is replaced
    ASSERT_EQ(Load(Template(kDetails), &t), 0);
    EXPECT_STREQ(t.invoice.title, "");
    EXPECT_EQ(t.invoice.invoiceType, 0);
    EXPECT_EQ(t.invoice.lineWidth, 0);
    EXPECT_EQ(t.invoice.copyCount, 0);
    for (const TemplateElement &e : t.invoice.elements) {
        EXPECT_EQ(e.col + e.row + e.width + e.lines, 0);
        EXPECT_STREQ(e.caption, "");
    }
    EXPECT_EQ(t.invoice.details.maxLines, 6);
    for (const TemplateCommand &c : t.invoice.commands) EXPECT_EQ(c.row, 0);
}

// The marker counts even behind a semicolon. Were it skipped as comment text, the first two blocks
// would run together and only two markers would remain, too few to load.
TEST(TemplateLoader, MarkerBehindACommentStillEndsTheBlock) {
    PrintTemplate t{};
    std::string text = TemplateText(std::string(kDetails) + "; 发票块到此为止 +++end\n" + kSummaryA +
                                    "+++end\n" + kSummaryB + "+++end\n");
    ASSERT_EQ(Load(text, &t), 0);
    EXPECT_EQ(Utf8Field(t.summaryLayout1.title), "甲");
    EXPECT_EQ(Utf8Field(t.summaryLayout2.title), "乙");
}

TEST(TemplateLoader, CaptionWithABracketTrailByteKeepsItsSection) {
    // 嶽 ends in the byte "[": read byte-wise it would end the section and lose every key below.
    PrintTemplate t{};
    // 行数 and 宽度 stand after the caption on purpose: they are the keys that would be lost if the
    // section ended inside it.
    ASSERT_EQ(Load(Template("[收款单位]\n列=12\n行=4\n标题=嶽麓书店:\n行数=2\n宽度=36\n" + std::string(kDetails)), &t),
              0);
    const TemplateElement &payee = t.invoice.elements[3];
    EXPECT_EQ(Utf8Field(payee.caption), "嶽麓书店:");
    EXPECT_EQ(payee.lines, 2);
    EXPECT_EQ(payee.width, 36);
}

TEST(TemplateLoader, LfAndCrOnlyFilesReadLikeTheirCrLfTwin) {
    const std::string crlf = ReadExample("invoice-fixed.ini");
    // Without CR LF pairs in the example the three texts would be identical and the test would
    // prove nothing.
    ASSERT_NE(crlf.find("\r\n"), std::string::npos);
    std::string lf, cr;
    for (size_t i = 0; i < crlf.size(); ++i) {
        // Only a full pair is replaced, and the extra step skips its LF: "a\r\nb" gives "a\nb" and
        // "a\rb". A lone CR or LF is copied as it is.
        if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') {
            lf += '\n';
            cr += '\r';
            ++i;
        } else {
            lf += crlf[i];
            cr += crlf[i];
        }
    }
    auto a = std::make_unique<PrintTemplate>();
    auto b = std::make_unique<PrintTemplate>();
    auto c = std::make_unique<PrintTemplate>();
    ASSERT_EQ(Load(crlf, a.get()), 0);
    ASSERT_EQ(Load(lf, b.get()), 0);
    ASSERT_EQ(Load(cr, c.get()), 0);
    EXPECT_TRUE(Same(*a, *b));
    EXPECT_TRUE(Same(*a, *c));
    // Shows that real values were read, not that three loads came out equally empty.
    EXPECT_EQ(a->invoice.lineWidth, 48);
}

// The record is fixed, so two composed pages can differ only through the template.
SummaryRecord SampleSummary() {
    SummaryRecord r{};
    r.NormalCount = 12;
    r.NormalAmountFen = 123456;
    std::strcpy(r.TaxpayerName, Gbk("示例商店").c_str());
    return r;
}

// The summary page the configuration in force gives, or "" when the layout fails.
std::string ComposeSummary() {
    constexpr int kPageSize = 18432;
    std::string page(kPageSize, '\0');
    const PageLayout n = ComposeSummaryPage(TheTemplate(), SampleSummary(), reinterpret_cast<uint8_t *>(&page[0]), kPageSize);
    // The buffer is cut to the length the layout reports, so unused zero bytes do not enter a
    // comparison.
    return n.ok() && n.length > 0 ? page.substr(0, static_cast<size_t>(n.length)) : "";
}

TEST(TemplateLoader, FailedLoadLeavesWhatTheLayoutUses) {
    ASSERT_EQ(Load(ReadExample("invoice-fixed.ini")), 0);
    auto before = std::make_unique<PrintTemplate>(TheTemplate());
    const std::string page = ComposeSummary();
    // An empty page would mean a failed layout, and comparing two of those below would pass
    // without showing anything.
    ASSERT_GT(page.size(), 1u);

    // New invoice settings in a good first block, then a failure: bad maxLines, or a third
    // block that cannot be read.
    const std::string otherInvoice = "[发票属性]\n发票宽度=30\n[项目明细]\n行=3\n最大打印行数=";
    // Switches off the title that the summary prints, so a second block that slipped through could
    // show in the composed page.
    const std::string otherSummary = "[发票汇总]\n是否打印标题=0\n";
    // The first text fails inside its first block, the second only at its third, after two good
    // blocks have been read. Both must leave the stored bytes and the page composed from them as
    // they were.
    for (const std::string &text :
         {Template(otherInvoice + "0\n", otherSummary, otherSummary),
          TemplateText(otherInvoice + "6\n+++end\n" + otherSummary + "+++end\n") + "\t+++end"}) {
        EXPECT_EQ(Load(text), -1);
        EXPECT_TRUE(Same(TheTemplate(), *before));
        EXPECT_EQ(ComposeSummary(), page);
    }
}

// The expected values mirror the example files, so a change to one of those has to be made here as
// well.
TEST(TemplateLoader, ExampleTemplatesLoad) {
    auto fixed = std::make_unique<PrintTemplate>();
    const std::string fixedText = ReadExample("invoice-fixed.ini");
    EXPECT_LT(fixedText.size(), 10240u);
    ASSERT_EQ(Load(fixedText, fixed.get()), 0);
    EXPECT_EQ(fixed->invoice.invoiceType, 0);
    EXPECT_EQ(fixed->invoice.printCaptions, 0);
    EXPECT_EQ(fixed->invoice.copyCount, 3);
    EXPECT_EQ(fixed->invoice.blackMarkMode, 1);
    EXPECT_EQ(fixed->invoice.lineWidth, 48);
    EXPECT_EQ(fixed->invoice.elements[1].col, 38);                        // 发票号
    EXPECT_EQ(Utf8Field(fixed->invoice.elements[3].englishCaption), "Payee/Seller");
    EXPECT_EQ(fixed->invoice.details.maxLines, 6);
    EXPECT_EQ(fixed->detailStartRow, 10u);
    EXPECT_EQ(fixed->invoice.details.quantityAlign, 1);
    EXPECT_EQ(fixed->invoice.commands[0].row, 18);
    EXPECT_STREQ(fixed->invoice.commands[1].bytesText, "1B 45 00");
    EXPECT_EQ(Utf8Field(fixed->summaryLayout1.elements[6].caption), "发票代码:");
    EXPECT_EQ(fixed->summaryLayout2.elements[6].row, 0);  // the period layout has no invoice code
    EXPECT_EQ(Utf8Field(fixed->summaryLayout2.title), "开票时段汇总表");

    auto variable = std::make_unique<PrintTemplate>();
    const std::string variableText = ReadExample("invoice-variable.ini");
    EXPECT_LT(variableText.size(), 10240u);
    ASSERT_EQ(Load(variableText, variable.get()), 0);
    EXPECT_EQ(variable->invoice.invoiceType, 1);
    EXPECT_EQ(variable->invoice.printCaptions, 1);
    EXPECT_EQ(variable->invoice.endFeedLines, 6);
    EXPECT_EQ(variable->invoice.blankLinesAfterDetails, 1);
    EXPECT_EQ(variable->invoice.details.maxLines, 40);
    EXPECT_EQ(Utf8Field(variable->invoice.elements[9].caption), "合计(小写):");
    // Row 0 is what an unset command entry holds, in contrast to row 18 in the fixed example.
    EXPECT_EQ(variable->invoice.commands[0].row, 0);
}

}  // namespace
}  // namespace invoiceprint
