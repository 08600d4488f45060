// The view command as a user meets it: its exit statuses, its one-line reasons, the page on
// standard output, and the one-step PNG of the preview.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

#include "PngRenderer.h"
#include "Viewer.h"
#include "support/JobFixtures.h"

namespace invoiceprint {
namespace {

using jobfixtures::Gbk;
using jobfixtures::TempDir;

// Runs the view command inside the test process on small hand-made captures and checks the status,
// page text and error text it gives. View passes the arguments to RunViewCommand with two string
// streams and returns what came back as a Result; the last test calls RenderCaptureToPng instead,
// where one message string replaces the streams. The statuses split three ways: kViewOk,
// kViewUnknownBytes when the page is shown but some bytes made no sense, and kViewFailed when the
// request could not be carried out. The tests share no state, so they can run in any order.
struct Result {
    int status;
    std::string out;
    std::string err;
};

Result View(const std::vector<std::string> &args) {
    std::ostringstream out;
    std::ostringstream err;
    // The command has to finish before the streams are copied below, or the Result would miss its
    // output.
    const int status = RunViewCommand(args, out, err);
    return Result{status, out.str(), err.str()};
}

TEST(ViewerCommand, ShowsACaptureAndWritesItsPng) {
    TempDir dir;
    // The cut (1D 56 42 18) stands between the two texts, so "No.1" falls on a second form, which
    // is why the output is expected to say "form 2 of 2".
    const std::string capture = dir.Write("page.prn", Gbk("发票联") + "\n\x1DVB\x18" + "No.1\n");
    const Result r = View({capture, "--png", dir.File("page.png")});
    EXPECT_EQ(r.status, kViewOk) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("     0 |发票联\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("form 2 of 2"), std::string::npos);
    RgbImage image;
    std::string error;
    // An assertion that stops the test, since the width means nothing if the PNG could not be
    // read.
    ASSERT_TRUE(ReadPng(dir.File("page.png"), image, error)) << error;
    EXPECT_GT(image.width, 0);
    EXPECT_NE(r.out.find("wrote " + dir.File("page.png")), std::string::npos);
}

TEST(ViewerCommand, UnknownBytesStillShowThePageAndExitWithOne) {
    TempDir dir;
    // A and B take offsets 0 and 1, so the unknown pair 1B 7A is reported at offset 2. It leaves
    // no gap on the page: the row reads ABC.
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
    // Apart from the first three rows, each begins with a readable capture, so the reason can only
    // come from what follows it. In the last row a single number N is taken as the range N-N, and
    // a capture without a cut still counts as one form.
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
        {{capture, "--form", dir.File("blank.png")}, "--form draws into the picture: add --png FILE"},
        {{capture, "--font", dir.File("x.ttf")}, "--font draws into the picture: add --png FILE"},
        {{capture, "--forms", "0"}, "--forms wants N or N-M, forms counted from 1, not \"0\""},
        {{capture, "--forms", "3-2"}, "--forms wants N or N-M"},
        {{capture, "--forms=2"}, "the capture holds 1 form(s); none is in 2-2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        const Result r = View(c.args);
        EXPECT_EQ(r.status, kViewFailed);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // The first newline must also be the last character. An empty err would pass this too,
        // because npos equals size_t 0 minus 1; the search for the reason above is what rules that
        // out.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
    }
}

// A font without Chinese would draw every invoice as empty boxes.
TEST(ViewerCommand, AFontWithoutChineseGlyphsIsRefused) {
    const std::string latin = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The font belongs to the machine, not to the test's own files, so its absence skips the test
    // instead of failing it.
    if (access(latin.c_str(), R_OK) != 0) GTEST_SKIP() << "no Latin-only font here";
    TempDir dir;
    const std::string capture = dir.Write("page.prn", "A\n");
    const Result r = View({capture, "--png", dir.File("x.png"), "--font", latin});
    EXPECT_EQ(r.status, kViewFailed);
    EXPECT_EQ(r.err, "invoice-print view: the font " + latin +
                         " has no Chinese glyphs (发票 is missing): give a CJK font with --font\n");
}

// Three forms, each cut; --forms shows a part of them, numbered among all.
TEST(ViewerCommand, FormsPicksPartOfALongCaptureAndACutOffCaptureSaysSo) {
    TempDir dir;
    // The cut after "three" has nothing behind it and opens no fourth form, hence "of 3" below.
    const std::string capture = dir.Write("three.prn", "one\n\x1DVB\x10two\n\x1DVB\x10three\n\x1DVB\x10");
    const Result part = View({capture, "--forms", "2-3"});
    EXPECT_EQ(part.status, kViewOk) << part.err;
    EXPECT_EQ(part.out.find("one"), std::string::npos) << part.out;
    EXPECT_NE(part.out.find("=== form 2 of 3"), std::string::npos) << part.out;
    EXPECT_NE(part.out.find("|three"), std::string::npos) << part.out;

    // The lone 1B at the end starts a command that never completes. This counts as unknown bytes,
    // not as a failure.
    const std::string cut = dir.Write("cut.prn", "one\n\x1DVB\x10two\n\x1B");
    const Result r = View({cut});
    EXPECT_EQ(r.status, kViewUnknownBytes);
    EXPECT_NE(r.err.find("invoice-print view: the capture ends in the middle of a command: it is cut off"),
              std::string::npos)
        << r.err;
}

TEST(ViewerCommand, CommandsAreListedInWordsBesideTheirBytes) {
    TempDir dir;
    // The literal is split before "d" because d is a hex digit and would otherwise be read as part
    // of \x1B. The listed offsets skip the text: 1B 40 fills 0 and 1, "A" and the line feed 2 and
    // 3, so the next command starts at 4 and the cut at 7.
    const std::string capture = dir.Write("page.prn", "\x1B@A\n\x1B" "d\x03\x1DVB\x10");
    const Result r = View({capture, "--commands"});
    EXPECT_EQ(r.status, kViewOk) << r.err;
    EXPECT_NE(r.out.find("commands:\n"
                         "  0: 1B 40  ESC @: initialise the printer (clears its buffer and settings)\n"
                         "  4: 1B 64 03  ESC d 3: print and feed 3 lines\n"
                         "  7: 1D 56 42 10  GS V 66 16: feed 16 motion units and cut\n"),
              std::string::npos)
        << r.out;
}

TEST(ViewerCommand, HelpNamesEveryOption) {
    // Help succeeds without a capture, although an empty argument list is an error.
    const Result r = View({"--help"});
    EXPECT_EQ(r.status, kViewOk);
    for (const char *option : {"--png", "--form", "--form-offset", "--form-scale", "--font", "--forms", "--commands"}) {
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
    // The image is written despite the unknown byte. ReadPng gets the same message string for its
    // error, so this has to come after the check of the text above.
    EXPECT_TRUE(ReadPng(dir.File("odd.png"), image, message));

    EXPECT_EQ(RenderCaptureToPng(dir.File("missing.prn"), dir.File("m.png"), PngOptions(), message), kViewFailed);
    EXPECT_NE(message.find("missing.prn"), std::string::npos);
}

}  // namespace
}  // namespace invoiceprint
