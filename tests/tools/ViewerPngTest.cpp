// The PNG view checked by its pixels: ink inside the cells where text stands and nowhere else,
// cells placed by the printer's measure (10 units a single byte, 16 plus the FS S spacing a
// two-byte character), a dashed cut line between forms, and the form scan underneath.
#include <gtest/gtest.h>

#include "EscPosDecoder.h"
#include "PaperModel.h"
#include "PngRenderer.h"
#include "support/JobFixtures.h"

namespace invoiceprint {
namespace {

using jobfixtures::Gbk;
using namespace std::string_literals;

constexpr int kPpu = 2;

struct Cell {
    int x0, y0, x1, y1;  // pixels, half-open
};

bool IsWhite(const RgbImage &image, int x, int y) {
    const uint8_t *p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

bool IsCutColour(const RgbImage &image, int x, int y) {
    const uint8_t *p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
    return p[0] == kCutColour[0] && p[1] == kCutColour[1] && p[2] == kCutColour[2];
}

int InkIn(const RgbImage &image, const Cell &c) {
    int ink = 0;
    for (int y = c.y0; y < c.y1; ++y) {
        for (int x = c.x0; x < c.x1; ++x) ink += IsWhite(image, x, y) ? 0 : 1;
    }
    return ink;
}

// A cell from the printer's measure, independent of the paper model: units from the line start
// and from the top of the image.
Cell UnitCell(int x, int width, int y) {
    return Cell{(kPaperMargin + x) * kPpu, y * kPpu, (kPaperMargin + x + width) * kPpu, (y + kCellHeight) * kPpu};
}

RgbImage Render(const Paper &paper, PngOptions options = PngOptions()) {
    options.pixelsPerUnit = kPpu;
    RgbImage image;
    std::string error;
    EXPECT_TRUE(RenderPaperImage(paper, options, image, error)) << error;
    return image;
}

// Two forms: "A开 B" with hanzi spacing 2+3 on the first, "票" on the second after a cut.
Paper TwoForms() {
    return SimulatePaper(DecodeEscPos("\x1CS\x02\x03\x1B" "3\x28"s + "A" + Gbk("开") + " B\n" + "\n" +
                                      "\x1DVB\x0A" + Gbk("票") + "\n"));
}

TEST(ViewerPng, InkStandsInTheCellsOfTheTextAndNowhereElse) {
    const Paper paper = TwoForms();
    const RgbImage image = Render(paper);
    const PaperLayout layout = ComputePaperLayout(paper, 0);
    ASSERT_EQ(image.width, layout.width * kPpu);
    ASSERT_EQ(image.height, layout.height * kPpu);

    const int top1 = kTopMargin;
    // A at 0 (10 wide); 开 after its left spacing of 2 (16 wide); a space; B after 10 + 21 + 10.
    const int top2 = top1 + 80 + 10 + kFormGap;  // two lines of 40 units, the cut's feed of 10
    const std::vector<Cell> cells = {UnitCell(0, 10, top1), UnitCell(12, 16, top1), UnitCell(41, 10, top1),
                                     UnitCell(0 + 2, 16, top2)};
    for (size_t i = 0; i < cells.size(); ++i) EXPECT_GT(InkIn(image, cells[i]), 20) << "cell " << i;
    EXPECT_EQ(InkIn(image, UnitCell(31, 10, top1)), 0) << "the space";

    const int cutY = layout.cutLine.at(0) * kPpu;
    int stray = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (IsWhite(image, x, y)) continue;
            bool inside = false;
            for (const Cell &c : cells) inside = inside || (x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1);
            if (!inside && !(IsCutColour(image, x, y) && y >= cutY && y < cutY + kPpu)) ++stray;
        }
    }
    EXPECT_EQ(stray, 0);
}

TEST(ViewerPng, ADashedCutLineRunsBetweenFormsOnly) {
    const Paper paper = TwoForms();
    const RgbImage image = Render(paper);
    const PaperLayout layout = ComputePaperLayout(paper, 0);
    ASSERT_EQ(layout.cutLine.size(), 2u);
    EXPECT_EQ(layout.cutLine[1], -1);  // the last form was not cut
    const int y = layout.cutLine[0] * kPpu;
    EXPECT_GT(layout.cutLine[0], layout.formTop[0] + layout.formHeight[0]);
    EXPECT_LT(layout.cutLine[0], layout.formTop[1]);
    int red = 0;
    int gaps = 0;
    for (int x = 0; x < image.width; ++x) {
        if (IsCutColour(image, x, y)) ++red;
        if (x > 0 && IsCutColour(image, x - 1, y) && IsWhite(image, x, y)) ++gaps;
    }
    EXPECT_GT(red, image.width / 2);
    EXPECT_GT(gaps, 10);
}

TEST(ViewerPng, BoldTextIsStruckTwiceInsideItsCell) {
    const Paper plain = SimulatePaper(DecodeEscPos(Gbk("开") + "\n"));
    const Paper bold = SimulatePaper(DecodeEscPos("\x1B" "E\x01" + Gbk("开") + "\n"));
    const Cell cell = UnitCell(0, 16, kTopMargin);
    EXPECT_GT(InkIn(Render(bold), cell), InkIn(Render(plain), cell));
}

TEST(ViewerPng, UnderlineInksTheFootOfEveryCellItCoversSpacesIncluded) {
    const RgbImage image = Render(SimulatePaper(DecodeEscPos("\x1B-\x01" " A\n"s)));
    const Cell space = UnitCell(0, 10, kTopMargin);
    EXPECT_GT(InkIn(image, space), 0);
    Cell upper = space;
    upper.y1 = space.y1 - 2 * kPpu;
    EXPECT_EQ(InkIn(image, upper), 0);
}

TEST(ViewerPng, TheFormScanLiesUnderEveryFormAtItsOffsetAndScaleCutToThePaper) {
    jobfixtures::TempDir dir;
    RgbImage scan;
    scan.width = 10;
    scan.height = 5;
    scan.pixels.assign(10 * 5 * 3, 0);
    for (size_t i = 0; i < scan.pixels.size(); i += 3) scan.pixels[i + 1] = 200;  // green
    std::string error;
    ASSERT_TRUE(WritePng(dir.File("form.png"), scan, error)) << error;

    const Paper paper = TwoForms();
    PngOptions options;
    options.formImage = dir.File("form.png");
    options.formOffsetX = 100;
    options.formOffsetY = 10;
    options.formScale = 2;  // 20 x 10 units
    const RgbImage image = Render(paper, options);
    const PaperLayout layout = ComputePaperLayout(paper, 120);
    ASSERT_EQ(image.height, layout.height * kPpu);
    const auto green = [](const RgbImage &picture, int ux, int uy) {
        const uint8_t *p = &picture.pixels[(static_cast<size_t>(uy * kPpu) * picture.width + ux * kPpu) * 3];
        return p[0] == 0 && p[1] == 200 && p[2] == 0;
    };
    for (size_t f = 0; f < 2; ++f) {
        const int x = kPaperMargin + 100;
        const int top = layout.formTop[f];
        EXPECT_TRUE(green(image, x, top + 10)) << f;
        EXPECT_TRUE(green(image, x + 19, top + 19)) << f;
        EXPECT_FALSE(green(image, x + 20, top + 10)) << f;
        EXPECT_FALSE(green(image, x, top + 20)) << f;
        EXPECT_FALSE(green(image, x - 1, top + 9)) << f;
    }
    // The second form's paper is 40 units long: a scan placed lower is cut off at its end.
    options.formOffsetY = 35;
    const RgbImage low = Render(paper, options);
    EXPECT_TRUE(green(low, kPaperMargin + 100, layout.formTop[0] + 44));
    EXPECT_TRUE(green(low, kPaperMargin + 100, layout.formTop[1] + 39));
    EXPECT_FALSE(green(low, kPaperMargin + 100, layout.formTop[1] + 40));
}

TEST(ViewerPng, RefusesWhatItCannotDraw) {
    const Paper paper = TwoForms();
    RgbImage image;
    std::string error;
    PngOptions badFont;
    badFont.fontPath = "no-such-font.ttc";
    EXPECT_FALSE(RenderPaperImage(paper, badFont, image, error));
    EXPECT_NE(error.find("no-such-font.ttc"), std::string::npos);

    PngOptions badScan;
    badScan.formImage = "no-such-form.png";
    EXPECT_FALSE(RenderPaperImage(paper, badScan, image, error));
    EXPECT_NE(error.find("no-such-form.png"), std::string::npos);

    // Feeds that run for metres are a runaway, not a page.
    std::string runaway;
    for (int i = 0; i < 4000; ++i) runaway += "\x1BJ\xFF" "A";
    EXPECT_FALSE(RenderPaperImage(SimulatePaper(DecodeEscPos(runaway)), PngOptions(), image, error));
    EXPECT_NE(error.find("too long"), std::string::npos);
}

}  // namespace
}  // namespace invoiceprint
