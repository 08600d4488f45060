// The text view: forms one after the other with their settings, a byte-column ruler, each row
// at its position in motion units, overprints merged by column, and unknown bytes listed.
#include <gtest/gtest.h>

#include "EscPosDecoder.h"
#include "PaperModel.h"
#include "TextRenderer.h"
#include "support/JobFixtures.h"

namespace invoiceprint {
namespace {

using jobfixtures::Gbk;
using namespace std::string_literals;

Paper Simulate(const std::string &bytes) { return SimulatePaper(DecodeEscPos(bytes)); }

TEST(ViewerText, ShowsEachFormWithRulerPositionsCutAndUnknownBytes) {
    const std::string capture = "\x1C\x53\x00\x02\x1B\x33\x1E\x1B\x21\x01"s +  // job preamble
                                "\x1DVB\x18" +                                  // cut before the first copy
                                "  " + Gbk("通用发票") + "    No.00000042\n" +
                                " \n" +
                                "\x1B" "E\x01\r" +                              // a command row
                                Gbk("合计") + " 12.50\n" +
                                "\x1BJ\x90" +
                                "\x1DVB\x0A" +
                                Gbk("存根联") + "\x07\n";
    const std::string expected =
        "=== form 1 of 2: 244 units, then cut (feed 10) ===\n"
        "line spacing 30, hanzi spacing 0+2, print mode 1\n"
        "black mark unset, direction unset, ESC N 8 unset, ESC N 4 unset\n"
        "       |0         1         2\n"
        " units |0123456789012345678901234\n"
        "     0 |  通用发票    No.00000042\n"
        "    30 |\n"
        "    60 |合计 12.50\n"
        "------------------------------------------------ cut\n"
        "=== form 2 of 2: 30 units, not cut ===\n"
        "line spacing 30, hanzi spacing 0+2, print mode 1\n"
        "black mark unset, direction unset, ESC N 8 unset, ESC N 4 unset\n"
        "       |0\n"
        " units |012345\n"
        "     0 |存根联\n"
        "unknown byte(s) at offset 70: 07 (not text and not a command)\n";
    EXPECT_EQ(RenderPaperText(Simulate(capture)), expected);
}

TEST(ViewerText, OverprintsMergeByByteColumn) {
    struct Case {
        std::string bytes;
        std::string row;
    };
    const Case cases[] = {
        // Spaces put no ink on the paper, so they cover nothing.
        {"AB\n\x1B" "e\x01" "   X\n", "AB X"},
        {"ABCD\n\x1BK\x1E" "x\n", "xBCD"},
        // A single byte over the second half of a hanzi clears its first half.
        {Gbk("开票") + "\n\x1B" "e\x01" "   X\n", "开 X"},
        {"  " + Gbk("票") + "\n\x1B" "e\x01" + Gbk("开") + "\n", "开票"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        const std::vector<std::string> rows = FormRowTexts(Simulate(c.bytes).forms.at(0));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], c.row);
    }
}

TEST(ViewerText, SaysSoWhenNothingWasPrinted) {
    EXPECT_EQ(RenderPaperText(Simulate("\x1B@\x1BJ\x10"s)), "(nothing printed)\n");
}

}  // namespace
}  // namespace invoiceprint
