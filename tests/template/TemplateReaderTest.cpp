// The reader's rules on small blocks written in readable UTF-8 and turned into GBK with CR LF,
// the form a template file has on disk.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "support/JobFixtures.h"
#include "template/TemplateReader.h"

namespace invoiceprint {
namespace {

using jobfixtures::Gbk;
using jobfixtures::TemplateText;

// One prepared block: the copy with its spare zero byte and the line table into it.
class Block {
public:
    // bytes are used as they stand (already GBK, with whatever line ends they have).
    explicit Block(const std::string &bytes) : copy_(bytes.begin(), bytes.end()) {
        copy_.push_back('\0');
        result_ = PrepareTemplateBlock(copy_.data(), static_cast<int>(bytes.size()), &lines_);
    }
    static Block FromUtf8(const std::string &utf8) { return Block(TemplateText(utf8)); }

    int result() const { return result_; }
    const TemplateLines &lines() const { return lines_; }

    std::string Text(const std::string &section, const std::string &key, int size = 201,
                     const std::string &defaultText = "<default>") const {
        const std::string bytes = GbkText(section, key, size, defaultText);
        return bytes == "<-1>" ? bytes : jobfixtures::Utf8(bytes);
    }
    // The value's GBK bytes as the lookup gives them.
    std::string GbkText(const std::string &section, const std::string &key, int size = 201,
                        const std::string &defaultText = "<default>") const {
        std::vector<char> destination(static_cast<size_t>(size), 'x');
        int n = GetKeyText(lines_, Gbk(section).c_str(), Gbk(key).c_str(), Gbk(defaultText).c_str(),
                           destination.data(), size);
        if (n < 0) return "<-1>";
        EXPECT_EQ(static_cast<size_t>(n), std::strlen(destination.data()));
        return std::string(destination.data(), static_cast<size_t>(n));
    }
    int Int(const std::string &section, const std::string &key, int defaultValue = -99) const {
        return GetKeyInt(lines_, Gbk(section).c_str(), Gbk(key).c_str(), defaultValue);
    }

private:
    std::vector<char> copy_;
    TemplateLines lines_;
    int result_;
};

struct LookupCase {
    const char *name;
    const char *block;  // UTF-8, LF line ends (written as CR LF)
    const char *section;
    const char *key;
    const char *expected;  // "<default>" when the lookup falls back
};

class LookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, FindsTheValueTheRulesGive) {
    const LookupCase &c = GetParam();
    Block block = Block::FromUtf8(c.block);
    ASSERT_EQ(block.result(), 0);
    EXPECT_EQ(block.Text(c.section, c.key), c.expected);
}

const std::string kLongValue(201, 'a');

INSTANTIATE_TEST_SUITE_P(
    Reader, LookupTest,
    ::testing::Values(
        LookupCase{"CommentAfterHeader", "[发票属性] ;定长发票\n发票宽度=40\n", "发票属性", "发票宽度", "40"},
        LookupCase{"TextAfterBracketIgnored", "  [发票属性]xyz\n发票宽度=40\n", "发票属性", "发票宽度", "40"},
        LookupCase{"BlanksAroundEquals", "[发票属性]\n   发票宽度  =  40  \n", "发票属性", "发票宽度", "40"},
        LookupCase{"NothingAfterEquals", "[发票属性]\n发票宽度=\n", "发票属性", "发票宽度", ""},
        LookupCase{"MissingKey", "[发票属性]\n行间距=30\n", "发票属性", "发票宽度", "<default>"},
        LookupCase{"MissingSection", "[发票号]\n行=3\n", "发票属性", "行", "<default>"},
        LookupCase{"SubstringMatchFirstLineWins", "[税号]\n行数=3\n行=7\n", "税号", "行", "3"},
        LookupCase{"ExactKeyBeforeLongerOne", "[税号]\n行=7\n行数=3\n", "税号", "行数", "3"},
        LookupCase{"LaterEqualsBelongToValue", "[命令]\n第1条=1,a=b\n", "命令", "第1条", "1,a=b"},
        LookupCase{"BracketLineEndsSection", "[收款员]\n列=1\n宽度[=2\n标题=收款\n", "收款员", "标题", "<default>"},
        LookupCase{"BracketInCommentEndsNothing", "[收款员]\n列=1\n; 见 [发票属性]\n标题=收款\n", "收款员", "标题",
                   "收款"},
        LookupCase{"SemicolonCutsValue", "[收款员]\n标题=收款;员\n", "收款员", "标题", "收款"},
        LookupCase{"TabInsideValueVanishes", "[收款员]\n标题=收\t款\t\n", "收款员", "标题", "收款"},
        LookupCase{"TabInsideNameVanishes", "[收\t款员]\n标\t题=收款\n", "收款员", "标题", "收款"},
        LookupCase{"EmptyLineBetweenKeys", "[收款员]\n列=1\n\n\n标题=收款\n", "收款员", "标题", "收款"},
        LookupCase{"FirstHeaderOfANameWins", "[收款员]\n列=1\n[收款员]\n标题=收款\n", "收款员", "标题",
                   "<default>"},
        // 嶽 is 0x8E 0x5B in GBK: its second byte is not a "[" of the text.
        LookupCase{"GbkTrailByteBracketIsText", "[收款单位]\n标题=嶽麓书店\n宽度=36\n", "收款单位", "宽度", "36"},
        LookupCase{"GbkTrailBracketInHeader", "[嶽麓]\n宽度=36\n", "嶽麓", "宽度", "36"}),
    [](const ::testing::TestParamInfo<LookupCase> &info) { return std::string(info.param.name); });

TEST(TemplateReader, FixtureCharacterHasABracketAsSecondByte) { ASSERT_EQ(Gbk("嶽"), "\x8E["); }

TEST(TemplateReader, ValueLongerThanItsDestinationGivesTheDefault) {
    Block block = Block::FromUtf8("[发票属性]\n标题=" + kLongValue + "\n发票宽度=" + std::string(200, 'b') + "\n");
    EXPECT_EQ(block.Text("发票属性", "标题", 201), "<default>");
    EXPECT_EQ(block.Text("发票属性", "发票宽度", 201), std::string(200, 'b'));
    EXPECT_EQ(block.Text("发票属性", "标题", 202), kLongValue);
}

TEST(TemplateReader, LinesLongerThanTheWindowAreCutNotOverrun) {
    // A 300-byte value is seen through the 255-byte window; lines after it still read.
    std::string longLine = "k=" + std::string(300, '7');
    Block block = Block::FromUtf8("[发票属性]\n" + longLine + "\n发票宽度=48\n");
    EXPECT_EQ(block.Text("发票属性", "k", 400), std::string(253, '7'));
    EXPECT_EQ(block.Int("发票属性", "发票宽度"), 48);

    // The cut never leaves half a character: after "k=" the window has room for 126 two-byte
    // characters and one byte of the 127th, which is left out.
    std::string chinese;
    for (int i = 0; i < 128; ++i) chinese += "汉";
    Block wide(Gbk("[发票属性]\r\n") + "k=" + Gbk(chinese) + "\r\n");
    std::string seen = wide.Text("发票属性", "k", 400);
    EXPECT_EQ(Gbk(seen).size(), 252u);

    // 0x7F is never the second byte of a pair: a first byte before it is a character of its own,
    // and one at the window's last byte is kept.
    Block lone(Gbk("[发票属性]\r\n") + "k=" + std::string(252, 'a') + "\x81\x7F\r\n");
    EXPECT_EQ(lone.GbkText("发票属性", "k", 400), std::string(252, 'a') + "\x81");
}

TEST(TemplateReader, NumbersConvertLikeDecimalText) {
    Block block = Block::FromUtf8(
        "[发票属性]\na=40\nb=-12abc\nc=abc\nd=+7\ne=4294967297\nf=\n");
    struct {
        const char *key;
        int expected;
    } cases[] = {{"a", 40}, {"b", -12}, {"c", 0}, {"d", 7}, {"e", 1}, {"f", 0}, {"missing", 0}};
    for (const auto &c : cases) EXPECT_EQ(block.Int("发票属性", c.key), c.expected) << c.key;
}

TEST(TemplateReader, LookupThatCannotRunReportsMinusOne) {
    TemplateLines empty;
    std::array<char, 8> destination;
    destination.fill('x');
    EXPECT_EQ(GetKeyText(empty, "a", "b", "", destination.data(), 8), -1);
    EXPECT_EQ(std::string(destination.data(), 8), std::string(8, '\0'));
    EXPECT_EQ(GetKeyInt(empty, "a", "b", 17), 17);

    // A default that does not fit is refused even though the key exists.
    Block block = Block::FromUtf8("[s]\nk=1\n");
    EXPECT_EQ(block.Text("s", "k", 4, "12345"), "<-1>");
    EXPECT_EQ(block.Int("s", "k", 17), 1);
}

// Lookups go back and forth between sections, and a table split or cleaned again after a lookup
// is read as it now stands.
TEST(TemplateReader, LookupsFollowTheLinesAsTheyStand) {
    char text[] = "[a]\r\nk=1;x\r\n[b]\r\nk=2\r\n";
    const int length = static_cast<int>(sizeof text - 1);
    TerminateLines(text, length);
    TemplateLines lines;
    ASSERT_EQ(SplitLines(text, length, &lines), 4);
    std::array<char, 16> value{};
    auto lookUp = [&](const char *section) {
        GetKeyText(lines, section, "k", "-", value.data(), static_cast<int>(value.size()));
        return std::string(value.data());
    };
    EXPECT_EQ(lookUp("a"), "1;x");
    EXPECT_EQ(lookUp("b"), "2");
    EXPECT_EQ(lookUp("c"), "-");
    StripComments(lines);
    EXPECT_EQ(lookUp("a"), "1");

    char other[] = "[b]\r\nk=3\r\n";
    TerminateLines(other, static_cast<int>(sizeof other - 1));
    ASSERT_EQ(SplitLines(other, static_cast<int>(sizeof other - 1), &lines), 2);
    EXPECT_EQ(lookUp("a"), "-");
    EXPECT_EQ(lookUp("b"), "3");
}

TEST(TemplateReader, BlockPreparationFailures) {
    EXPECT_EQ(Block("\t\t\t").result(), -1);                      // empty once TABs are gone
    EXPECT_EQ(Block(Gbk("[发票属性]发票宽度=40")).result(), -1);  // no line end
    EXPECT_EQ(Block("\r").result(), -1);                           // one byte
    EXPECT_EQ(Block("\r\n").result(), 0);
}

TEST(TemplateReader, CleaningPrimitives) {
    char text[] = "a\tb\t\tc";
    EXPECT_EQ(RemoveByte(text, 6, '\t'), 3);
    EXPECT_EQ(std::string(text, 7), std::string("abc\0\0\0\0", 7));

    char spaced[] = "  ab c  ";
    EXPECT_EQ(TrimSpaces(spaced, 8), 8);
    EXPECT_EQ(std::string(spaced, 8), std::string("ab c\0\0\0\0", 8));

    char lines[] = "a\r\nbb\r\n\r\nc";
    EXPECT_EQ(TerminateLines(lines, 10), 10);
    TemplateLines table;
    ASSERT_EQ(SplitLines(lines, 10, &table), 3);
    EXPECT_STREQ(table.line(0), "a");
    EXPECT_STREQ(table.line(1), "bb");
    EXPECT_STREQ(table.line(2), "");
}

TEST(TemplateReader, LineEndsAreNormalisedToCrLf) {
    std::vector<char> out;
    struct {
        std::string in;
        std::string expected;
    } cases[] = {{"a\nb\n", "a\r\nb\r\n"},
                 {"a\rb\r", "a\r\nb\r\n"},
                 {"a\r\nb\r\n\r\n", "a\r\nb\r\n\r\n"},
                 {"a\n\rb", "a\r\n\r\nb"},
                 {"", ""}};
    for (const auto &c : cases) {
        int n = NormalizeLineEnds(c.in.data(), static_cast<int>(c.in.size()), &out);
        EXPECT_EQ(std::string(out.data(), static_cast<size_t>(n)), c.expected) << jobfixtures::Hex(c.in);
        EXPECT_EQ(out.back(), '\0');
    }
}

}  // namespace
}  // namespace invoiceprint
