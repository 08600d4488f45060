// Every golden capture of the end-to-end tests, the library's real output, must show as its
// reviewed page: tests/golden/views/NAME.txt holds the view of tests/golden/captures/NAME.prn. A
// new capture needs its view written with `invoice-print view NAME.prn > NAME.txt` and read by
// eye before it is committed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EscPosDecoder.h"
#include "PaperModel.h"
#include "TextRenderer.h"
#include "support/JobFixtures.h"

namespace invoiceprint {
namespace {

namespace fs = std::filesystem;

TEST(ViewerGoldenCapture, EveryCaptureShowsAsItsReviewedPage) {
    const fs::path captures = fs::path(IP_GOLDEN_DIR) / "captures";
    const fs::path views = fs::path(IP_GOLDEN_DIR) / "views";
    int seen = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(captures)) {
        if (entry.path().extension() != ".prn") continue;
        ++seen;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        const fs::path view = views / (name + ".txt");
        ASSERT_TRUE(fs::exists(view)) << "no reviewed view " << view.string();
        const Paper paper = SimulatePaper(DecodeEscPos(jobfixtures::ReadFile(entry.path().string())));
        EXPECT_TRUE(paper.unknown.empty()) << "the library sent bytes the viewer does not know";
        EXPECT_EQ(RenderPaperText(paper), jobfixtures::ReadFile(view.string()));
    }
    EXPECT_GT(seen, 0);
}

// The captures themselves are held to bytes written out here from the printer's command set and
// from iconv's GBK, so a fault that changed the library and its captures alike (and so the views
// made from them) is still seen.
TEST(ViewerGoldenCapture, MainCapturesHoldTheirHandWrittenCommands) {
    // FS S 0 2 (hanzi spacing 0 left, 2 right), ESC 3 30 (line spacing), ESC ! 1 (print mode).
    const std::string preamble("\x1C\x53\x00\x02\x1B\x33\x1E\x1B\x21\x01", 10);
    const std::string cutAndFeed24("\x1D\x56\x42\x18", 4);  // GS V 66 24: feed to the tear line, cut
    const std::string feed144("\x1B\x4A\x90", 3);              // ESC J 144 before the tear
    const std::string feed108("\x1B\x4A\x6C", 3);              // ESC J 108 ahead of a summary
    // 通用机打发票 in GBK after 18 blanks, and the template's command row ESC E 1 ended by CR.
    const std::string title = std::string(18, ' ') + "\xCD\xA8\xD3\xC3\xBB\xFA\xB4\xF2\xB7\xA2\xC6\xB1\n";
    const std::string commandRow("\x1B\x45\x01\r", 4);
    struct Case {
        const char *name;
        std::string begins;
        std::vector<std::string> holds;
        std::string ends;
    };
    const Case cases[] = {
        {"invoice-single-copy", preamble + title.substr(0, 12), {title + commandRow}, feed144},
        {"invoice-three-copies", preamble + cutAndFeed24, {title + commandRow}, feed144},
        // 发票汇总(按卷) at the head of the roll summary.
        {"summary-kind0", feed108 + preamble + cutAndFeed24, {"\xB7\xA2\xC6\xB1\xBB\xE3\xD7\xDC(\xB0\xB4\xBE\xED)\n"}, feed144},
        {"summary-kind1", feed108 + preamble + cutAndFeed24, {}, feed144},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes =
            jobfixtures::ReadFile((fs::path(IP_GOLDEN_DIR) / "captures" / (std::string(c.name) + ".prn")).string());
        ASSERT_GE(bytes.size(), c.begins.size());
        EXPECT_EQ(bytes.substr(0, c.begins.size()), c.begins);
        for (const std::string &part : c.holds) EXPECT_NE(bytes.find(part), std::string::npos);
        ASSERT_GE(bytes.size(), c.ends.size());
        EXPECT_EQ(bytes.substr(bytes.size() - c.ends.size()), c.ends);
    }
    // Three copies: the cut comes once, before the first, and each copy ends at the tear line.
    const std::string three = jobfixtures::ReadFile((fs::path(IP_GOLDEN_DIR) / "captures" / "invoice-three-copies.prn").string());
    size_t cuts = 0, tears = 0, titles = 0;
    for (size_t at = three.find(cutAndFeed24); at != std::string::npos; at = three.find(cutAndFeed24, at + 1)) ++cuts;
    for (size_t at = three.find(feed144); at != std::string::npos; at = three.find(feed144, at + 1)) ++tears;
    for (size_t at = three.find(title); at != std::string::npos; at = three.find(title, at + 1)) ++titles;
    EXPECT_EQ(cuts, 1u);
    EXPECT_EQ(tears, 3u);
    EXPECT_EQ(titles, 3u);
}

}  // namespace
}  // namespace invoiceprint
