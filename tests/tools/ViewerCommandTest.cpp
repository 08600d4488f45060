// The view command as a user meets it: its exit statuses, its one-line reasons, the page on
// standard output, and the one-step PNG of the preview.
#include <gtest/gtest.h>

#include <sstream>

#include "PngRenderer.h"
#include "Viewer.h"
#include "support/JobFixtures.h"

namespace invoiceprint {
namespace {

using jobfixtures::Gbk;
using jobfixtures::TempDir;

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result View(const std::vector<std::string> &args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunViewCommand(args, out, err);
    return Result{status, out.str(), err.str()};
}

TEST(ViewerCommand, ShowsACaptureAndWritesItsPng) {
    TempDir dir;
    const std::string capture = dir.Write("page.prn", Gbk("发票联") + "\n\x1DVB\x18" + "No.1\n");
    const Result r = View({capture, "--png", dir.File("page.png")});
    EXPECT_EQ(r.status, kViewOk) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("     0 |发票联\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("form 2 of 2"), std::string::npos);
    RgbImage image;
    std::string error;
    ASSERT_TRUE(ReadPng(dir.File("page.png"), image, error)) << error;
    EXPECT_GT(image.width, 0);
    EXPECT_NE(r.out.find("wrote " + dir.File("page.png")), std::string::npos);
}

TEST(ViewerCommand, UnknownBytesStillShowThePageAndExitWithOne) {
    TempDir dir;
    const std::string capture = dir.Write("odd.prn", "AB\x1Bz" "C\n");
    const Result r = View({capture});
    EXPECT_EQ(r.status, kViewUnknownBytes);
    EXPECT_NE(r.out.find("     0 |ABC\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("unknown byte(s) at offset 2: 1B 7A"), std::string::npos);
    EXPECT_NE(r.err.find("not understood"), std::string::npos);
}

TEST(ViewerCommand, UsageAndInputErrorsExitWithTwoAndOneLine) {
    TempDir dir;
    const std::string capture = dir.Write("page.prn", "A\n");
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    const Case cases[] = {
        {{}, "no capture file given"},
        {{dir.File("missing.prn")}, "cannot open the capture"},
        {{dir.path()}, "is a directory"},
        {{capture, "--frobnicate"}, "unknown option --frobnicate"},
        {{capture, "--png"}, "--png needs a value"},
        {{capture, capture}, "one capture file only"},
        {{capture, "--form-offset", "12"}, "--form-offset wants X,Y"},
        {{capture, "--form-scale=-1"}, "--form-scale wants a positive number"},
        {{capture, "--png", dir.File("x.png"), "--font", dir.File("none.ttf")}, "cannot read the font"},
        {{capture, "--png", dir.File("no-dir/x.png")}, "cannot write the image"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        const Result r = View(c.args);
        EXPECT_EQ(r.status, kViewFailed);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
    }
}

TEST(ViewerCommand, HelpNamesEveryOption) {
    const Result r = View({"--help"});
    EXPECT_EQ(r.status, kViewOk);
    for (const char *option : {"--png", "--form", "--form-offset", "--form-scale", "--font"}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
}

TEST(ViewerCommand, RenderCaptureToPngReportsUnknownBytesAndFailures) {
    TempDir dir;
    std::string message;
    const std::string clean = dir.Write("clean.prn", "A\n");
    EXPECT_EQ(RenderCaptureToPng(clean, dir.File("clean.png"), PngOptions(), message), kViewOk);
    EXPECT_EQ(message, "");

    const std::string odd = dir.Write("odd.prn", "A\x07\n");
    EXPECT_EQ(RenderCaptureToPng(odd, dir.File("odd.png"), PngOptions(), message), kViewUnknownBytes);
    EXPECT_EQ(message, "unknown byte(s) at offset 1: 07 (not text and not a command)\n");
    RgbImage image;
    EXPECT_TRUE(ReadPng(dir.File("odd.png"), image, message));

    EXPECT_EQ(RenderCaptureToPng(dir.File("missing.prn"), dir.File("m.png"), PngOptions(), message), kViewFailed);
    EXPECT_NE(message.find("missing.prn"), std::string::npos);
}

}  // namespace
}  // namespace invoiceprint
