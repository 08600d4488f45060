/*
 * Words an amount by cutting its whole yuan into groups of four decimal digits, each worded by
 * itself. FormatFourDigitGroup collects a group's tokens from the ones place up and AppendGroup
 * adds them in reverse, which gives reading order. AmountToChineseCapital puts the unit words and
 * joining zeros between the groups, then adds the jiao and fen from FormatJiaoFen. The numeral
 * texts are GBK with two bytes a character, and the final trimming step counts on that.
 */
#include "layout/AmountText.h"

#include <cstring>

#include "common/GbkLiterals.h"

namespace invoiceprint {

namespace {

const char *const kDigits[10] = {gbk::kNumZero, gbk::kNumOne,   gbk::kNumTwo,   gbk::kNumThree, gbk::kNumFour,
                                 gbk::kNumFive, gbk::kNumSix,   gbk::kNumSeven, gbk::kNumEight, gbk::kNumNine};
const char *const kPlaces[4] = {"", gbk::kNumTen, gbk::kNumHundred, gbk::kNumThousand};

// A token that does not fit is dropped. A group needs at most seven, four digits and three place
// words, so the array of twelve does not fill.
void Push(GroupTokens &out, const char *token) {
    if (out.count < static_cast<int>(out.tokens.size())) out.tokens[static_cast<size_t>(out.count++)] = token;
}

void AppendGroup(uint32_t value, AmountWords &out) {
    GroupTokens group;
    FormatFourDigitGroup(value, group);
    for (int i = group.count - 1; i >= 0; --i) out.Append(group.tokens[static_cast<size_t>(i)]);
}

}  // namespace

void FormatFourDigitGroup(uint32_t value, GroupTokens &out) {
    out = GroupTokens{};
    if (value < 1 || value > 9999) return;
    bool pendingZero = false;
    bool emitted = false;
    for (int place = 0; place < 4; ++place, value /= 10) {
        uint32_t digit = value % 10;
        if (digit == 0) {
            pendingZero = true;
            continue;
        }
        // A zero is written only between two nonzero digits, and once for a run: 1002 gives 贰 零 仟
        // 壹, while 1200 gives none because nothing was emitted below its zeros.
        if (pendingZero && emitted) Push(out, gbk::kNumZero);
        if (place > 0) Push(out, kPlaces[place]);
        Push(out, kDigits[digit]);
        pendingZero = false;
        emitted = true;
    }
}

void FormatJiaoFen(uint32_t value, AmountWords &out) {
    out.Clear();
    if (value == 0) {
        out.Append(gbk::kNumExact);
        return;
    }
    uint32_t jiao = (value / 10) % 10;
    uint32_t fen = value % 10;
    if (jiao > 0) {
        out.Append(kDigits[jiao]);
        out.Append(gbk::kNumJiao);
    } else {
        // Zero was handled above, so for a value up to 99 a fen digit follows this zero.
        out.Append(gbk::kNumZero);
    }
    if (fen > 0) {
        out.Append(kDigits[fen]);
        out.Append(gbk::kNumFen);
    }
}

int AmountToChineseCapital(uint32_t fen, AmountWords &out) {
    out.Clear();
    if (fen == 0) {
        out.Append(gbk::kTxtZeroAmount);
        return 0;
    }
    const uint64_t yuan = fen / 100;
    const uint32_t g0 = static_cast<uint32_t>(yuan % 10000);
    const uint32_t g1 = static_cast<uint32_t>((yuan / 10000) % 10000);
    const uint64_t g2 = yuan / 100000000;
    if (g2 >= 10000) {
        out.Append(gbk::kTxtOutOfRange);
        return -1;
    }
    if (g2 > 0) {
        AppendGroup(static_cast<uint32_t>(g2), out);
        out.Append(gbk::kNumHundredMillion);
    }
    if (g1 > 0) {
        if (g2 > 0 && g1 < 1000) out.Append(gbk::kNumZero);
        AppendGroup(g1, out);
        out.Append(gbk::kNumTenThousand);
    } else if (g2 > 0 && g0 > 0) {
        out.Append(gbk::kNumZero);
    }
    if (g0 > 0) {
        // A group carries no leading zeros of its own, so the gap is marked here: 10050 yuan has
        // g1 = 1 and g0 = 50 and reads 壹万零伍拾元.
        if (g1 > 0 && g0 < 1000) out.Append(gbk::kNumZero);
        AppendGroup(g0, out);
    }
    // With no whole yuan the text is still empty and gets no unit: 50 fen is 伍角.
    if (out.Length() > 0) out.Append(gbk::kNumYuan);
    AmountWords fraction;
    FormatJiaoFen(fen % 100, fraction);
    out.Append(fraction.Text());
    // Below one yuan with no jiao the fraction's leading zero stands alone: 伍分, not 零伍分.
    if (g1 == 0 && g2 == 0 && std::strncmp(out.Text(), gbk::kNumZero, 2) == 0) {
        // The remainder is built in a second buffer because its source is out's own text.
        AmountWords rest;
        rest.Append(out.Text() + 2);
        out = rest;
    }
    return 0;
}

}  // namespace invoiceprint
