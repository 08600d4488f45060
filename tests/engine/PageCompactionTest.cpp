#include "engine/PageCompaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace invoiceprint {
namespace {

// A page as the layout leaves it: each row padded to lineWidth, then CR LF, then one NUL.
std::vector<uint8_t> Page(const std::vector<std::string> &rows, int lineWidth) {
    std::vector<uint8_t> page;
    for (const std::string &row : rows) {
        std::string padded = row;
        padded.resize(static_cast<size_t>(lineWidth), ' ');
        page.insert(page.end(), padded.begin(), padded.end());
        page.push_back('\r');
        page.push_back('\n');
    }
    page.push_back(0);
    return page;
}

std::string Compact(std::vector<uint8_t> &page, int lineWidth) {
    const int n = CompactPageLines(page.data(), static_cast<int>(page.size()), lineWidth);
    return std::string(page.begin(), page.begin() + n);
}

TEST(PageCompaction, TrimsRowsAndEndsCommandRowsWithCr) {
    std::vector<uint8_t> page = Page({"AB", "", "\x1B@ ", "A  B"}, 4);
    EXPECT_EQ(Compact(page, 4), std::string("AB\n \n\x1B@\rA  B\n"));
    // Everything after the compacted stream is zero, up to the page's length.
    for (size_t i = 3 + 2 + 3 + 5; i < page.size(); ++i) EXPECT_EQ(page[i], 0) << i;
}

TEST(PageCompaction, LineEndFollowsTheFirstByte) {
    struct Case {
        uint8_t first;
        char end;
    } cases[] = {{0x1B, '\r'}, {0x10, '\r'}, {0x1D, '\r'}, {0x1C, '\r'}, {0x1A, '\n'}, {'X', '\n'}, {0xB7, '\n'}};
    for (const Case &c : cases) {
        std::vector<uint8_t> page = Page({std::string(1, static_cast<char>(c.first)) + "Z"}, 6);
        const std::string expected{static_cast<char>(c.first), 'Z', c.end};
        EXPECT_EQ(Compact(page, 6), expected) << int(c.first);
    }
}

TEST(PageCompaction, FullRowKeepsEveryByte) {
    std::vector<uint8_t> page = Page({"ABCD", "EFGH"}, 4);
    EXPECT_EQ(Compact(page, 4), "ABCD\nEFGH\n");
}

TEST(PageCompaction, NoRowsGiveNothing) {
    std::vector<uint8_t> page(5, 'x');
    EXPECT_EQ(CompactPageLines(page.data(), 0, 4), 0);
    EXPECT_EQ(CompactPageLines(page.data(), 1, 4), 0);
    EXPECT_EQ(page[1], 'x');  // only the one byte of the page is cleared
    EXPECT_EQ(CompactPageLines(page.data(), 5, 4), 0);  // shorter than one row plus NUL
    EXPECT_EQ(CompactPageLines(page.data(), 5, 0), 0);
}

}  // namespace
}  // namespace invoiceprint
