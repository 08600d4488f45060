// Amounts of money in Chinese capital numerals, as printed in the invoice's total in words.
#ifndef INVOICEPRINT_LAYOUT_AMOUNTTEXT_H
#define INVOICEPRINT_LAYOUT_AMOUNTTEXT_H

#include <array>
#include <cstdint>

#include "layout/TextBuffer.h"

namespace invoiceprint {

// Room for the longest amount in words (20 characters for the largest 32-bit amount).
using AmountWords = CTextBuffer<64>;

// The two-byte tokens of one four-digit group, in the order they are produced: from the ones
// place upwards, so they read as the group's text from the last to the first.
struct GroupTokens {
    std::array<const char *, 12> tokens{};
    int count = 0;
};

// Writes fen (an unsigned amount in hundredths of a yuan) in capital numerals into out, e.g.
// 1234567 as 壹万贰仟叁佰肆拾伍元陆角柒分, 0 as 零元整. Returns 0, or -1 with out set to
// 超过数据处理范围 for amounts of 10^12 yuan and more (unreachable with 32 bits).
int AmountToChineseCapital(uint32_t fen, AmountWords &out);

// The tokens of a group value 1..9999 (another value gives no tokens), in reverse reading order:
// 1203 gives 叁 零 佰 贰 仟 壹.
void FormatFourDigitGroup(uint32_t value, GroupTokens &out);

// The jiao and fen of value 0..99: 整 for 0, 伍角 for 50, 零伍分 for 5, 伍角伍分 for 55.
void FormatJiaoFen(uint32_t value, AmountWords &out);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_LAYOUT_AMOUNTTEXT_H
