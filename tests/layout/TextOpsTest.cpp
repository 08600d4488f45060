#include "layout/TextOps.h"

#include <gtest/gtest.h>

#include <string>

#include "layout/LayoutTestSupport.h"

namespace invoiceprint {
namespace {

using test::Gbk;
using test::Utf8;

// A row of `width` spaces inside a larger canvas, so a write past the row shows as a changed
// guard byte.
struct Canvas {
    explicit Canvas(int width) : bytes(static_cast<size_t>(width) + 8, '#') {
        for (int i = 0; i < width; ++i) bytes[static_cast<size_t>(i)] = ' ';
        row = TextRow{reinterpret_cast<uint8_t *>(bytes.data()), width};
    }
    std::string Text() const { return bytes.substr(0, static_cast<size_t>(row.size)); }
    std::string Guard() const { return bytes.substr(static_cast<size_t>(row.size)); }
    std::string bytes;
    TextRow row;
};

struct PlaceCase {
    int end, start, align;
    std::string text;
    int result;
    int at;  // where the text lands, -1 for nothing written
    std::string placed;
};

TEST(PlaceTextTest, AlignsCutsAndRefuses) {
    const std::string hanzi3 = Gbk("中文字");
    const PlaceCase cases[] = {
        {40, 10, AlignLeft, "ABCDE", 40, 10, "ABCDE"},
        {40, 10, AlignCentre, "ABCDE", 40, 22, "ABCDE"},
        {40, 10, AlignRight, "ABCDE", 40, 35, "ABCDE"},
        {40, 10, 7, "ABCDE", 40, 35, "ABCDE"},   // any other code is right
        {40, 40, AlignLeft, "ABCDE", 40, -1, ""},  // start == end
        {40, 41, AlignLeft, "ABCDE", -1, -1, ""},
        {40, 10, AlignLeft, "", 40, -1, ""},
        {0, 0, AlignLeft, "A", 0, -1, ""},
        // One ASCII byte and three characters cut at 6 would split the third: 5 bytes remain.
        {6, 0, AlignLeft, "A" + hanzi3, 6, 0, "A" + hanzi3.substr(0, 4)},
        // Centred text longer than its room starts before start, as the row allows.
        {10, 8, AlignCentre, "ABCDEF", 10, 6, "ABCDEF"},
    };
    for (const PlaceCase &c : cases) {
        Canvas canvas(40);
        int result = PlaceText(canvas.row, c.end, c.start, c.text.data(), static_cast<int>(c.text.size()), c.align);
        SCOPED_TRACE(c.text + " start " + std::to_string(c.start) + " end " + std::to_string(c.end));
        EXPECT_EQ(result, c.result);
        std::string expected(40, ' ');
        if (c.at >= 0) expected.replace(static_cast<size_t>(c.at), c.placed.size(), c.placed);
        EXPECT_EQ(canvas.Text(), expected);
        EXPECT_EQ(canvas.Guard(), std::string(8, '#'));
    }
}

TEST(PlaceTextTest, NeverWritesPastTheRow) {
    // A unit-fitted piece names line end 52 on a 30-byte row: clipped at 30, on a character
    // boundary (the fourteenth character would straddle column 30 from column 3).
    std::string name = Gbk("一二三四五六七八九十一二三四五六");
    Canvas canvas(30);
    EXPECT_EQ(PlaceText(canvas.row, kUnitLineEnd, 3, name.data(), static_cast<int>(name.size()), AlignLeft), 52);
    EXPECT_EQ(canvas.Text(), "   " + name.substr(0, 26) + " ");
    EXPECT_EQ(canvas.Guard(), std::string(8, '#'));

    Canvas beyond(30);
    EXPECT_EQ(PlaceText(beyond.row, kUnitLineEnd, 35, "ABC", 3, AlignLeft), 52);
    EXPECT_EQ(beyond.Text(), std::string(30, ' '));
    EXPECT_EQ(beyond.Guard(), std::string(8, '#'));

    EXPECT_EQ(PlaceText(TextRow{}, 10, 0, "ABC", 3, AlignLeft), 10);
}

TEST(TextOpsTest, EndsInsideDoubleByte) {
    std::string text = "A" + Gbk("中文");
    EXPECT_EQ(EndsInsideDoubleByte(text.c_str(), 1), 0);
    EXPECT_EQ(EndsInsideDoubleByte(text.c_str(), 2), 1);
    EXPECT_EQ(EndsInsideDoubleByte(text.c_str(), 3), 0);
    EXPECT_EQ(EndsInsideDoubleByte(text.c_str(), 4), 1);
    EXPECT_EQ(EndsInsideDoubleByte(text.c_str(), 6), 0);  // shorter than n
    // A character whose second byte is below 0x80 (丂 = 81 40) still counts as one.
    std::string low = "\x81\x40\x81\x40";
    EXPECT_EQ(EndsInsideDoubleByte(low.c_str(), 3), 1);
    EXPECT_EQ(CharBoundaryCut(low.c_str(), 4, 3), 2);
}

std::vector<std::string> Wrap(const std::string &text, int width, int maxLines, bool allowTruncate, int *count) {
    WrappedLines lines;
    *count = WrapText(text.c_str(), lines, width, maxLines, allowTruncate);
    std::vector<std::string> out;
    for (int i = 0; i < *count; ++i) out.emplace_back(lines[static_cast<size_t>(i)].data());
    return out;
}

TEST(WrapTextTest, WidthsAndLabelRoom) {
    struct Case {
        std::string text;
        int width, maxLines;
        std::vector<std::string> lines;
    };
    const std::string hanzi = Gbk("中文字符串测试");
    const Case cases[] = {
        // ASCII colon at offset 8: first line 8 + 1 + 10 bytes, then 10.
        {"Invoice:0123456789ABCDEFGHIJKLMNOP", 10, 10, {"Invoice:0123456789", "ABCDEFGHIJ", "KLMNOP"}},
        // With "日期" the ASCII colon gives no room; the full-width colon does.
        {Gbk("日期:") + "2010/04/06", 5, 10, {Gbk("日期:"), "2010/", "04/06"}},
        {Gbk("日期：") + "2010/04/06", 5, 10, {Gbk("日期：") + "2010/", "04/06"}},
        {Gbk("开票日期：") + "AB:CD", 4, 10, {Gbk("开票日期：") + "AB:C", "D"}},
        // Width 5 over characters: 4 bytes a line.
        {hanzi, 5, 10, {hanzi.substr(0, 4), hanzi.substr(4, 4), hanzi.substr(8, 4), hanzi.substr(12, 2)}},
        {"", 8, 3, {""}},
        {"ABCDEFGH", 3, 2, {"ABC", "DEF"}},
        {"ABCDEFGH", 3, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        int count = 0;
        EXPECT_EQ(Wrap(c.text, c.width, c.maxLines, true, &count), c.lines);
    }
}

TEST(WrapTextTest, TruncationAndLineCapacity) {
    int count = 0;
    Wrap("ABCDEFGH", 3, 2, false, &count);
    EXPECT_EQ(count, -1);
    Wrap("ABCDEF", 3, 2, false, &count);
    EXPECT_EQ(count, 2);
    // More lines than the work area holds are never produced.
    EXPECT_EQ(Wrap(std::string(40, 'x'), 1, 50, true, &count).size(), 10u);
    // A line never takes more than 255 bytes: label room plus width beyond that flows on.
    std::string caption(200, 'c');
    std::string text = caption + ":" + std::string(300, 'v');
    auto lines = Wrap(text, 200, 10, true, &count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(lines[0].size(), 255u);
    EXPECT_EQ(lines[1].size(), 200u);
    EXPECT_EQ(lines[2].size(), text.size() - 455);
}

TEST(FitByUnitsTest, CountsUnits) {
    std::string hanzi;
    for (int i = 0; i < 30; ++i) hanzi += Gbk("名");
    struct Case {
        std::string text;
        int start, bytes;
    };
    const Case cases[] = {
        {hanzi, 0, 52},   // 26 characters, 416 units
        {hanzi, 10, 40},  // 320 units: 20 characters
        {hanzi, 42, 0},
        {hanzi, 50, 0},
        {std::string(50, 'a'), 0, 42},
        {"ab" + Gbk("中"), 40, 2},  // 20 units: the character would need 16 more
        {"abc", 0, 3},
        {"a\xC4", 0, 2},  // a broken last character is never counted beyond the text
        // 0x80 starts no character, so the piece cannot end between the bytes of the one after it
        {"\x80" + Gbk("中中"), 39, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.start));
        EXPECT_EQ(FitByUnits(c.text.c_str(), c.start), c.bytes);
    }
}

}  // namespace
}  // namespace invoiceprint
