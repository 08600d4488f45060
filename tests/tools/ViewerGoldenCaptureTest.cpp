// Every golden capture of the end-to-end tests, the library's real output, must show as its
// reviewed page: tests/data/views/NAME.txt holds the view of tests/data/captures/NAME.prn. A
// new capture needs its view written with `invoice-print view NAME.prn > NAME.txt` and read by
// eye before it is committed.
#include <gtest/gtest.h>

#include <filesystem>

#include "EscPosDecoder.h"
#include "PaperModel.h"
#include "TextRenderer.h"
#include "support/JobFixtures.h"

namespace invoiceprint {
namespace {

namespace fs = std::filesystem;

TEST(ViewerGoldenCapture, EveryCaptureShowsAsItsReviewedPage) {
    const fs::path captures = fs::path(IP_TEST_DATA_DIR) / "captures";
    const fs::path views = fs::path(IP_TEST_DATA_DIR) / "views";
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

}  // namespace
}  // namespace invoiceprint
