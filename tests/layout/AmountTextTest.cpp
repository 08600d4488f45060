/*
 * Checks the Chinese capital wording of amounts given in fen, first for whole amounts and then for
 * the two pieces, a four-digit group and the jiao and fen below one yuan. Expected texts are
 * UTF-8, so each result passes through Utf8 before it is compared.
 */
#include "layout/AmountText.h"

#include <gtest/gtest.h>

#include <string>

#include "layout/LayoutTestSupport.h"

namespace invoiceprint {
namespace {

using test::Utf8;

TEST(AmountTextTest, AmountsInWords) {
    struct Case {
        uint32_t fen;
        const char *words;
    };
    // 4294967295 is the largest uint32_t: 42949672.95 yuan, read as groups 4294 and 9672 and then
    // 95 fen.
    const Case cases[] = {
        {0, "零元整"},
        {1, "壹分"},
        {5, "伍分"},
        {50, "伍角"},
        {55, "伍角伍分"},
        {100, "壹元整"},
        {105, "壹元零伍分"},
        {120300, "壹仟贰佰零叁元整"},
        {101000, "壹仟零壹拾元整"},
        {1234567, "壹万贰仟叁佰肆拾伍元陆角柒分"},
        {2000300, "贰万零叁元整"},
        {100000000, "壹佰万元整"},
        {4294967295u, "肆仟贰佰玖拾肆万玖仟陆佰柒拾贰元玖角伍分"},
        {1000000, "壹万元整"},
        {1005000, "壹万零伍拾元整"},
        {1050000, "壹万零伍佰元整"},  // a three-figure group after the ten-thousands still has its zero
    };
    for (const Case &c : cases) {
        AmountWords out;
        EXPECT_EQ(AmountToChineseCapital(c.fen, out), 0) << c.fen;
        EXPECT_EQ(Utf8(out.Text()), c.words) << c.fen;
    }
}

TEST(AmountTextTest, GroupsAndFractions) {
    struct Group {
        uint32_t value;
        const char *text;
    };
    const Group groups[] = {{1203, "壹仟贰佰零叁"}, {1010, "壹仟零壹拾"}, {10, "壹拾"},
                            {1000, "壹仟"},        {105, "壹佰零伍"},     {9999, "玖仟玖佰玖拾玖"}};
    for (const Group &g : groups) {
        GroupTokens tokens;
        FormatFourDigitGroup(g.value, tokens);
        std::string text;
        // Tokens are stored from the lowest place up, so they are joined from the last to the
        // first.
        for (int i = tokens.count - 1; i >= 0; --i) text += tokens.tokens[static_cast<size_t>(i)];
        EXPECT_EQ(Utf8(text), g.text) << g.value;
    }
    GroupTokens none;
    // Zero and a value above four digits both yield no tokens.
    FormatFourDigitGroup(0, none);
    EXPECT_EQ(none.count, 0);
    FormatFourDigitGroup(10000, none);
    EXPECT_EQ(none.count, 0);

    // A lone fen keeps its leading zero here, as in 105 fen above, whereas a whole amount of 5 fen
    // has none.
    const Group fractions[] = {{0, "整"}, {50, "伍角"}, {5, "零伍分"}, {55, "伍角伍分"}, {99, "玖角玖分"}};
    for (const Group &f : fractions) {
        AmountWords out;
        FormatJiaoFen(f.value, out);
        EXPECT_EQ(Utf8(out.Text()), f.text) << f.value;
    }
}

}  // namespace
}  // namespace invoiceprint
