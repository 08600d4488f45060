// The paper model: where rows land under line spacing, feeds and reverse feeds, how wide each
// character is, where cuts split forms, and which settings a form shows.
#include <gtest/gtest.h>

#include "EscPosDecoder.h"
#include "PaperModel.h"
#include "support/JobFixtures.h"

namespace invoiceprint {
namespace {

using jobfixtures::Gbk;
using namespace std::string_literals;  // "..."s keeps the NUL bytes of commands

Paper Simulate(const std::string &bytes) { return SimulatePaper(DecodeEscPos(bytes)); }

std::vector<int> RowPositions(const Form &form) {
    std::vector<int> ys;
    for (const PrintedRow &row : form.rows) ys.push_back(row.y);
    return ys;
}

TEST(ViewerPaper, FeedsMoveThePaperByLinesAndByUnits) {
    const Paper paper = Simulate(
        "A\n"              // at 0, default spacing 30
        "\x1B" "3\x28"     // spacing 40
        "B\n"              // at 30
        "\x1BJ\x64"        // +100 with nothing to print
        "C\x1BJ\x0A"       // C at 170, +10
        "\x1B" "d\x02"     // +80
        "\x1B" "e\x01"     // -40
        "D\n"              // at 220
        "\x1BK\x14"        // -20
        "E\r"              // CR moves nothing
        "F\n");            // EF at 240
    ASSERT_EQ(paper.forms.size(), 1u);
    const Form &form = paper.forms[0];
    EXPECT_EQ(RowPositions(form), (std::vector<int>{0, 30, 170, 220, 240}));
    EXPECT_EQ(form.rows[4].glyphs.size(), 2u);
    EXPECT_EQ(form.rows[4].glyphs[1].column, 1);
    EXPECT_EQ(form.length, 280);  // the furthest the paper went
    EXPECT_FALSE(form.cut);
    EXPECT_TRUE(paper.unknown.empty());
}

TEST(ViewerPaper, LineSpacingZeroIsThePrinterDefaultAndInitialiseRestoresIt) {
    const Paper paper = Simulate("\x1B" "3\x00" "A\n" "\x1B" "3\x14" "B\n" "\x1B@" "C\n" "D\n"s);
    EXPECT_EQ(RowPositions(paper.forms.at(0)), (std::vector<int>{0, 30, 50, 80}));
}

TEST(ViewerPaper, ReverseFeedOverprintsTheSameRowAndStopsAtTheTopOfTheForm) {
    const Paper paper = Simulate("AB\n\x1B" "e\x01" "  X\n\x1BK\xFF" "Y\n");
    const Form &form = paper.forms.at(0);
    ASSERT_EQ(RowPositions(form), (std::vector<int>{0}));
    EXPECT_EQ(form.rows[0].glyphs.size(), 6u);  // A B, two spaces and X, then Y at the top
    ASSERT_EQ(form.notes.size(), 1u);
    EXPECT_NE(form.notes[0].find("offset 10"), std::string::npos);
}

TEST(ViewerPaper, PlacesCharactersBySingleAndDoubleByteWidthsAndHanziSpacing) {
    const Paper paper = Simulate(std::string("\x1CS\x02\x03", 4) + "A" + Gbk("开票") + "B\n");
    const std::vector<PrintedGlyph> &g = paper.forms.at(0).rows.at(0).glyphs;
    ASSERT_EQ(g.size(), 4u);
    const int columns[] = {0, 1, 3, 5};
    const int xs[] = {0, 12, 33, 52};  // A 10; each hanzi 2 + 16 + 3, its glyph after the 2
    const int widths[] = {10, 16, 16, 10};
    for (size_t i = 0; i < g.size(); ++i) {
        EXPECT_EQ(g[i].column, columns[i]) << i;
        EXPECT_EQ(g[i].x, xs[i]) << i;
        EXPECT_EQ(g[i].width, widths[i]) << i;
    }
    const int boxes[] = {0, 10, 31, 52};
    for (size_t i = 0; i < g.size(); ++i) {
        EXPECT_EQ(g[i].boxX, boxes[i]) << i;
        EXPECT_EQ(g[i].boxWidth, i == 1 || i == 2 ? 21 : 10) << i;
    }
    EXPECT_EQ(FormColumns(paper.forms[0]), 6);
}

TEST(ViewerPaper, ACutEndsTheFormAndTheNextStartsAtTheTop) {
    const Paper paper = Simulate(
        "\x1BJ\x6C"          // the summary's leading feed: paper trimmed off with the first cut
        "\x1DVB\x18"         // feed 24, cut
        "A\nB\n"
        "\x1DVB\x0A"
        "C\n"
        "\x1BJ\x90");
    ASSERT_EQ(paper.forms.size(), 2u);
    EXPECT_EQ(RowPositions(paper.forms[0]), (std::vector<int>{0, 30}));
    EXPECT_TRUE(paper.forms[0].cut);
    EXPECT_EQ(paper.forms[0].cutFeed, 10);
    EXPECT_EQ(paper.forms[0].length, 70);
    EXPECT_EQ(RowPositions(paper.forms[1]), (std::vector<int>{0}));
    EXPECT_FALSE(paper.forms[1].cut);
    EXPECT_EQ(paper.forms[1].length, 30 + 144);
}

TEST(ViewerPaper, AFormShowsThePaperHandlingSettingsInEffectWhenItPrinted) {
    const std::string init("\x1B\x40\x1B\x4E\x08\x01\x1B\x4E\x04\x01\x1B\x4E\x07\x01\x1B\x4E\x06\x00"
                           "\x1D\x28\x46\x04\x00\x01\x00\x18\x00\x1D\x28\x46\x04\x00\x02\x00\x78\x00",
                           36);
    const std::string preamble("\x1C\x53\x00\x02\x1B\x33\x1E\x1B\x21\x01", 10);
    const Paper paper = Simulate(init + preamble + "A\n\x1BN\x07\x00");
    const FormSettings &s = paper.forms.at(0).settings;
    EXPECT_EQ(s.extended.at(7), 1);  // the later change does not rewrite what was printed
    EXPECT_EQ(s.extended.at(6), 0);
    EXPECT_EQ(s.extended.at(8), 1);
    EXPECT_TRUE(s.headMarkSet);
    EXPECT_EQ(s.headMarkAmount, 24);
    EXPECT_TRUE(s.tearMarkSet);
    EXPECT_EQ(s.tearMarkAmount, 120);
    EXPECT_EQ(s.lineSpacing, 30);
    EXPECT_EQ(s.hanziRight, 2);
    EXPECT_EQ(s.printMode, 1);
}

TEST(ViewerPaper, EmphasisComesFromEscEAndFromThePrintMode) {
    const Paper paper = Simulate("a\x1B" "E\x01" "b\x1B" "E\x00" "c\x1B!\x08" "d\x1B@e\n"s);
    const std::vector<PrintedGlyph> &g = paper.forms.at(0).rows.at(0).glyphs;
    // ESC @ throws away what was not yet printed: only e reaches the paper.
    ASSERT_EQ(g.size(), 1u);
    EXPECT_FALSE(g[0].bold);
    ASSERT_EQ(paper.forms[0].notes.size(), 1u);

    const Paper kept = Simulate("a\x1B" "E\x01" "b\x1B" "E\x00" "c\x1B!\x08" "d\n"s);
    std::string bold;
    for (const PrintedGlyph &glyph : kept.forms.at(0).rows.at(0).glyphs) bold += glyph.bold ? '1' : '0';
    EXPECT_EQ(bold, "0101");
}

TEST(ViewerPaper, UnderlineReachesEachGlyphAndDoubleSizeIsNoted) {
    const Paper paper = Simulate("a\x1B-\x01" "b\x1B-\x00" "c\x1B!\x80" "d\x1B!\x30" "e\n"s);
    std::string underlined;
    for (const PrintedGlyph &glyph : paper.forms.at(0).rows.at(0).glyphs) underlined += glyph.underline ? '1' : '0';
    EXPECT_EQ(underlined, "01010");
    ASSERT_EQ(paper.forms[0].notes.size(), 1u);
    EXPECT_NE(paper.forms[0].notes[0].find("double"), std::string::npos);
}

TEST(ViewerPaper, UnknownBytesAreCollectedAndNeverPrinted) {
    const Paper paper = Simulate("A\x07" "B\n");
    ASSERT_EQ(paper.unknown.size(), 1u);
    EXPECT_EQ(paper.unknown[0].offset, 1u);
    EXPECT_EQ(paper.forms.at(0).rows.at(0).glyphs.size(), 2u);
}

}  // namespace
}  // namespace invoiceprint
