// The printer command set: the byte builders alone, then every engine operation as the bytes
// that reach a real file opened as the byte-stream device.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/GbkLiterals.h"
#include "engine/BillPrinter.h"
#include "engine/PrinterCommandBuilders.h"
#include "support/RecordingEnv.h"
#include "support/JobFixtures.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {
namespace {

using jobfixtures::Hex;

// Commands contain zero bytes, at which a std::string made from a plain literal would end, so they
// are listed as numbers. Each number is cut to its low byte.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out += static_cast<char>(b);
    return out;
}

// What a builder wrote, or "refused" when it returned -1 (and then it must have written nothing).
template <typename Build>
std::string Built(Build build, size_t capacity = 64) {
    // The buffer is one byte longer than the capacity the builder is told, and it starts out
    // filled with 0xEE. The extra byte keeps the check behind the count inside the vector even
    // when a builder fills its whole capacity.
    std::vector<uint8_t> out(capacity + 1, 0xEE);
    int n = build(out.data(), capacity);
    if (n < 0) {
        for (uint8_t b : out) EXPECT_EQ(b, 0xEE) << "a refused builder wrote";
        return "refused";
    }
    // A count of 0 is a success and yields an empty string, which stays distinct from "refused".
    EXPECT_EQ(out[static_cast<size_t>(n)], 0xEE) << "wrote past its count";
    return std::string(out.begin(), out.begin() + n);
}

// Fields without a parameter keep their value-initialised state, so assigning the result to the
// live template also drops offsets and spacings set earlier in a test.
InvoiceTemplate Feeds(uint8_t invoiceType, int feedToTear, int feedBeforeTear, int endFeedLines) {
    InvoiceTemplate t{};
    t.invoiceType = invoiceType;
    t.feedToTearOffset = feedToTear;
    t.feedBeforeTear = feedBeforeTear;
    t.endFeedLines = endFeedLines;
    return t;
}

TEST(PrinterCommandBuilders, WriteTheirCommandBytes) {
    // Several inputs are too large for one byte on purpose: 0x101 goes out as 0x01, 300 as 44 (300
    // - 256), 258 as 2 and -1 as 0xFF. The mark command is stricter about its selectors: 0 and 3
    // are refused as the first, 2 and 50 as the second, while 0 and 49 pass. The last row offers 8
    // bytes for a command of 9.
    struct {
        const char *name;
        std::string built;
        std::string expected;
    } cases[] = {
        {"ESC @", Built([](uint8_t *o, size_t c) { return BuildInitialize(o, c); }), Bytes({0x1B, 0x40})},
        {"ESC !", Built([](uint8_t *o, size_t c) { return BuildSelectPrintMode(o, c, 0x101); }), Bytes({0x1B, 0x21, 0x01})},
        {"ESC 3", Built([](uint8_t *o, size_t c) { return BuildSetLineSpacing(o, c, 30); }), Bytes({0x1B, 0x33, 30})},
        {"ESC J", Built([](uint8_t *o, size_t c) { return BuildFeedDots(o, c, 108); }), Bytes({0x1B, 0x4A, 108})},
        {"ESC K", Built([](uint8_t *o, size_t c) { return BuildReverseFeedDots(o, c, -1); }), Bytes({0x1B, 0x4B, 0xFF})},
        {"ESC d", Built([](uint8_t *o, size_t c) { return BuildFeedLines(o, c, 300); }), Bytes({0x1B, 0x64, 44})},
        {"ESC e", Built([](uint8_t *o, size_t c) { return BuildReverseFeedLines(o, c, 2); }), Bytes({0x1B, 0x65, 2})},
        {"FS S", Built([](uint8_t *o, size_t c) { return BuildHanziSpacing(o, c, 1, 258); }),
         Bytes({0x1C, 0x53, 1, 2})},
        {"GS ( F start", Built([](uint8_t *o, size_t c) { return BuildMarkPosition(o, c, 1, 0, 0x134, 2); }),
         Bytes({0x1D, 0x28, 0x46, 0x04, 0x00, 1, 0, 0x34, 2})},
        {"GS ( F cut", Built([](uint8_t *o, size_t c) { return BuildMarkPosition(o, c, 2, 49, 10, 0); }),
         Bytes({0x1D, 0x28, 0x46, 0x04, 0x00, 2, 49, 10, 0})},
        {"GS ( F a=0", Built([](uint8_t *o, size_t c) { return BuildMarkPosition(o, c, 0, 0, 1, 1); }), "refused"},
        {"GS ( F a=3", Built([](uint8_t *o, size_t c) { return BuildMarkPosition(o, c, 3, 0, 1, 1); }), "refused"},
        {"GS ( F m=2", Built([](uint8_t *o, size_t c) { return BuildMarkPosition(o, c, 1, 2, 1, 1); }), "refused"},
        {"GS ( F m=50", Built([](uint8_t *o, size_t c) { return BuildMarkPosition(o, c, 1, 50, 1, 1); }), "refused"},
        {"ESC N 8", Built([](uint8_t *o, size_t c) { return BuildExtendedSetting8(o, c); }), Bytes({0x1B, 0x4E, 8, 1})},
        {"ESC N 4", Built([](uint8_t *o, size_t c) { return BuildExtendedSetting4(o, c, 1); }), Bytes({0x1B, 0x4E, 4, 1})},
        {"ESC N 7", Built([](uint8_t *o, size_t c) { return BuildBlackMarkMode(o, c, 1); }), Bytes({0x1B, 0x4E, 7, 1})},
        {"ESC N 6", Built([](uint8_t *o, size_t c) { return BuildPrintDirection(o, c, 0); }), Bytes({0x1B, 0x4E, 6, 0})},
        {"no room", Built([](uint8_t *o, size_t c) { return BuildMarkPosition(o, c, 1, 0, 0, 0); }, 8), "refused"},
    };
    for (const auto &c : cases) EXPECT_EQ(Hex(c.built), Hex(c.expected)) << c.name;
}

TEST(PrinterCommandBuilders, TearLineFeedsFollowTheFormType) {
    // The capacity defaults to the one meant for feed commands, which therefore has to hold the
    // longest run tested below, 255 line feeds. The refusal checks at the end pass a smaller one.
    auto cut = [](const InvoiceTemplate &t, size_t capacity = kFeedCommandCapacity) {
        return Built([&](uint8_t *o, size_t c) { return BuildFeedAndCut(o, c, t); }, capacity);
    };
    auto tear = [](const InvoiceTemplate &t, size_t capacity = kFeedCommandCapacity) {
        return Built([&](uint8_t *o, size_t c) { return BuildFeedBeforeTear(o, c, t); }, capacity);
    };
    // Fixed-length: the amounts are sent as their low byte; endFeedLines plays no part.
    EXPECT_EQ(Hex(cut(Feeds(0, 30, 120, 9))), Hex(Bytes({0x1D, 0x56, 0x42, 0x1E})));
    EXPECT_EQ(Hex(tear(Feeds(0, 30, 120, 9))), Hex(Bytes({0x1B, 0x4A, 0x78})));
    // 286 is 256 + 30 and 376 is 256 + 120, so the low bytes match the amounts of the two checks
    // above.
    EXPECT_EQ(Hex(cut(Feeds(0, 286, 376, 0))), Hex(Bytes({0x1D, 0x56, 0x42, 30})));
    EXPECT_EQ(Hex(tear(Feeds(0, 286, 376, 0))), Hex(Bytes({0x1B, 0x4A, 120})));

    // Variable-length: a run of LF in place of either command.
    struct {
        // The count is limited to 0..255, not cut to its low byte as the fixed-length amounts are:
        // 256 gives 255 line feeds where a low byte would give none, and -3 gives none where a low
        // byte would give 253.
        int endFeedLines;
        size_t expectedFeeds;
    } runs[] = {{5, 5}, {0, 0}, {-3, 0}, {20, 20}, {21, 21}, {255, 255}, {256, 255}, {300, 255}, {INT32_MAX, 255}};
    for (const auto &r : runs) {
        for (uint8_t type : {1, 2}) {
            InvoiceTemplate t = Feeds(type, 30, 120, r.endFeedLines);
            EXPECT_EQ(cut(t), std::string(r.expectedFeeds, '\n')) << r.endFeedLines;
            EXPECT_EQ(tear(t), std::string(r.expectedFeeds, '\n')) << r.endFeedLines;
        }
    }
    // A run that does not fit is refused whole, not shortened: 30 line feeds against 20 bytes. The
    // fixed-length cut needs 4 bytes and gets 3.
    EXPECT_EQ(cut(Feeds(1, 0, 0, 30), 20), "refused");
    EXPECT_EQ(cut(Feeds(0, 1, 0, 0), 3), "refused");
}

// An engine writing to a real file through the stream device, with pauses and operator
// messages recorded. Every test sets the template settings it relies on.
class PrinterCommandsOnFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The template is shared by the whole process, so it is saved before anything here can
        // fail. TearDown runs even after a failed ASSERT in SetUp and then has the right value to
        // put back.
        saved_ = TheTemplate().invoice;
        TheTemplate().invoice = InvoiceTemplate{};
        // The capture exists and is empty before the device opens, which matches seen_ starting at
        // 0.
        capture_ = dir_.Write("capture.prn", "");
        env_.PaceStreams(true);  // the capture stands in for a printer's port
        ASSERT_EQ(printer_.OpenDevice("LPT:" + capture_), 1);
    }
    void TearDown() override { TheTemplate().invoice = saved_; }

    // Everything the device has received since the last call.
    std::string Sent() {
        // Rereads the whole capture and returns what lies beyond seen_, then moves seen_ to the
        // end. This relies on the file growing only at its end; were it shorter than seen_, substr
        // would throw.
        std::string all = jobfixtures::ReadFile(capture_);
        std::string fresh = all.substr(seen_);
        seen_ = all.size();
        return fresh;
    }

    InvoiceTemplate &invoice() { return TheTemplate().invoice; }

    // Members are destroyed in reverse order, so the printer goes before the environment it holds
    // a pointer to and before the directory its capture file lies in. Keep printer_ declared after
    // both.
    jobfixtures::TempDir dir_;
    std::string capture_;
    size_t seen_ = 0;
    RecordingEnv env_;
    CBillPrinter printer_{&env_};
    InvoiceTemplate saved_{};
};

// 36 bytes: ESC @ at 0, four ESC N settings at 2, 6, 10 and 14, and two GS ( F commands at 18 and
// 27. The tests below patch or cut out bytes by these offsets, so they move if a command is added
// or changes length.
const std::string kInitializeNoTemplate =
    Bytes({0x1B, 0x40, 0x1B, 0x4E, 0x08, 0x01, 0x1B, 0x4E, 0x04, 0x01, 0x1B, 0x4E, 0x07, 0x00, 0x1B, 0x4E, 0x06, 0x00,
           0x1D, 0x28, 0x46, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1D, 0x28, 0x46, 0x04, 0x00, 0x02, 0x00, 0x00, 0x00});

TEST_F(PrinterCommandsOnFile, InitializeSendsTheSevenCommands) {
    EXPECT_EQ(printer_.InitializePrinter(), 1);
    EXPECT_EQ(Hex(Sent()), Hex(kInitializeNoTemplate));
    EXPECT_TRUE(env_.messages().empty());

    invoice().blackMarkMode = 1;
    invoice().printDirectionMode = 2;  // only 1 switches a setting on
    // The low field is larger than a byte on purpose. Its 0x18 is sent and the rest is dropped,
    // not carried: the high byte stays at the 1 of its own field instead of becoming 2.
    invoice().headMarkOffsetLow = 0x118;
    invoice().headMarkOffsetHigh = 1;
    invoice().tearMarkOffsetLow = 120;
    invoice().tearMarkOffsetHigh = -1;
    EXPECT_EQ(printer_.InitializePrinter(), 1);
    std::string expected = kInitializeNoTemplate;
    // The offsets are the black mark value (13), the low and high bytes of the head mark (25, 26)
    // and those of the tear mark (34, 35). Byte 17, the direction, keeps its 0 because the mode is
    // 2.
    expected[13] = 1;
    expected[25] = 0x18;
    expected[26] = 1;
    expected[34] = 120;
    expected[35] = static_cast<char>(0xFF);
    EXPECT_EQ(Hex(Sent()), Hex(expected));

    // The reverse of the case before: now the black mark mode holds the 2 that counts as off, and
    // the direction holds the 1.
    invoice().blackMarkMode = 2;
    invoice().printDirectionMode = 1;
    EXPECT_EQ(printer_.InitializePrinter(), 1);
    std::string sent = Sent();
    // Stops the test on a wrong length, since the offsets used next would then point into other
    // commands.
    ASSERT_EQ(sent.size(), 36u);
    EXPECT_EQ(Hex(sent.substr(10, 8)), Hex(Bytes({0x1B, 0x4E, 0x07, 0x00, 0x1B, 0x4E, 0x06, 0x01})));
}

TEST_F(PrinterCommandsOnFile, PreambleSendsSpacingAndPrintMode) {
    EXPECT_EQ(printer_.SendJobPreamble(), 1);
    EXPECT_EQ(Hex(Sent()), Hex(Bytes({0x1C, 0x53, 0, 0, 0x1B, 0x33, 0, 0x1B, 0x21, 0x01})));
    invoice().hanziLeftSpacing = 2;
    // 260 is sent as its low byte, 4. The print mode stays 1 in both preambles, whatever the
    // template's spacings are.
    invoice().hanziRightSpacing = 260;
    invoice().lineSpacing = 30;
    EXPECT_EQ(printer_.SendJobPreamble(), 1);
    EXPECT_EQ(Hex(Sent()), Hex(Bytes({0x1C, 0x53, 2, 4, 0x1B, 0x33, 30, 0x1B, 0x21, 0x01})));
}

TEST_F(PrinterCommandsOnFile, SingleCommandOperations) {
    // The amount sent is the offset plus 48, held to 255 at the top: 200 gives 248 (0xF8), 207
    // gives exactly 255, and 210 would give 258 but stays at 255. There is no such limit below
    // zero: -60 gives -12, sent as 0xF4. INT32_MAX shows that the sum must not wrap round.
    struct {
        int tearMarkOffsetLow;
        int expected;
    } reverse[] = {{210, 0xFF}, {207, 0xFF}, {200, 0xF8}, {10, 58}, {0, 48}, {-48, 0}, {-60, 0xF4}, {INT32_MAX, 0xFF}};
    for (const auto &r : reverse) {
        invoice().tearMarkOffsetLow = r.tearMarkOffsetLow;
        EXPECT_EQ(printer_.ReverseFeedTearOffset(), 1);
        EXPECT_EQ(Hex(Sent()), Hex(Bytes({0x1B, 0x4B, r.expected}))) << r.tearMarkOffsetLow;
    }
    EXPECT_EQ(printer_.FeedLines(300), 1);
    EXPECT_EQ(Hex(Sent()), Hex(Bytes({0x1B, 0x64, 44})));
    EXPECT_EQ(printer_.ReverseFeedLines(3), 1);
    EXPECT_EQ(Hex(Sent()), Hex(Bytes({0x1B, 0x65, 3})));
    EXPECT_EQ(printer_.FeedDots(108), 1);
    EXPECT_EQ(Hex(Sent()), Hex(Bytes({0x1B, 0x4A, 108})));
}

TEST_F(PrinterCommandsOnFile, TearLineFeeds) {
    invoice() = Feeds(0, 30, 120, 5);
    EXPECT_EQ(printer_.FeedAndCut(), 1);
    EXPECT_EQ(Hex(Sent()), Hex(Bytes({0x1D, 0x56, 0x42, 0x1E})));
    EXPECT_EQ(printer_.FeedBeforeTear(), 1);
    EXPECT_EQ(Hex(Sent()), Hex(Bytes({0x1B, 0x4A, 0x78})));

    invoice() = Feeds(1, 30, 120, 5);
    EXPECT_EQ(printer_.FeedAndCut(), 1);
    EXPECT_EQ(Sent(), "\n\n\n\n\n");
    EXPECT_EQ(printer_.FeedBeforeTear(), 1);
    EXPECT_EQ(Sent(), "\n\n\n\n\n");

    invoice() = Feeds(1, 30, 120, 40);  // longer than a 20-byte area: sent whole
    EXPECT_EQ(printer_.FeedBeforeTear(), 1);
    EXPECT_EQ(Sent(), std::string(40, '\n'));

    // With no lines to feed, both operations succeed without sending a byte.
    invoice() = Feeds(1, 30, 120, 0);
    EXPECT_EQ(printer_.FeedAndCut(), 1);
    EXPECT_EQ(printer_.FeedBeforeTear(), 1);
    EXPECT_EQ(Sent(), "");
}

TEST_F(PrinterCommandsOnFile, RepeatedLinePausesAfterEachLine) {
    invoice() = Feeds(0, 30, 120, 0);
    const std::string cut = Bytes({0x1D, 0x56, 0x42, 0x1E});
    const std::string tear = Bytes({0x1B, 0x4A, 0x78});
    const std::string lineEnd = Bytes({0x1B, 0x64, 0x01});

    // A count of zero, or a negative one as below, prints no line but still sends the cut and the
    // tear feed.
    EXPECT_EQ(printer_.PrintLineRepeated("0123456789", 0), 1);
    EXPECT_EQ(Hex(Sent()), Hex(cut + tear));
    EXPECT_EQ(env_.pauses(), std::vector<uint32_t>{150});  // the feed's, before the line is asked again
    env_.ClearRecords();

    EXPECT_EQ(printer_.PrintLineRepeated("0123456789", -4), 1);
    EXPECT_EQ(Hex(Sent()), Hex(cut + tear));
    env_.ClearRecords();

    std::string gbkLine = jobfixtures::Gbk("测试 AB");
    EXPECT_EQ(printer_.PrintLineRepeated(gbkLine.c_str(), 3), 1);
    EXPECT_EQ(Hex(Sent()), Hex(cut + gbkLine + lineEnd + gbkLine + lineEnd + gbkLine + lineEnd + tear));
    // One pause for each of the three lines and one for the closing feed.
    EXPECT_EQ(env_.pauses(), (std::vector<uint32_t>{150, 150, 150, 150}));
    env_.ClearRecords();

    // A regular file takes the same lines at once.
    env_.PaceStreams(false);
    EXPECT_EQ(printer_.PrintLineRepeated(gbkLine.c_str(), 3), 1);
    EXPECT_EQ(Hex(Sent()), Hex(cut + gbkLine + lineEnd + gbkLine + lineEnd + gbkLine + lineEnd + tear));
    EXPECT_TRUE(env_.pauses().empty());
}

TEST_F(PrinterCommandsOnFile, RepeatedLineStopsAtAFailedWrite) {
    invoice() = Feeds(0, 30, 120, 0);
    // The flush fails from the first command on, so the job ends at the cut and no pause is
    // reached.
    env_.InjectFault(EnvCall::StreamFlush, PlatformError::DeviceGone);
    EXPECT_EQ(printer_.PrintLineRepeated("abc", 5), 0);
    EXPECT_TRUE(env_.pauses().empty());
    env_.InjectFault(EnvCall::StreamFlush, PlatformError::None);

    env_.LimitWrites(2);  // every write comes back short
    EXPECT_EQ(printer_.PrintLineRepeated("abc", 5), 0);
    EXPECT_TRUE(env_.pauses().empty());
    env_.LimitWrites(UINT32_MAX);
    // Drops what the failed runs above left in the capture, so that the loop starts from an empty
    // reading.
    Sent();

    // The printer gone after n bytes, for every n: the cut and the last feed count as the lines do.
    const std::string whole = Bytes({0x1D, 0x56, 0x42, 0x1E}) + "abc" + Bytes({0x1B, 0x64, 0x01}) + "abc" +
                              Bytes({0x1B, 0x64, 0x01}) + Bytes({0x1B, 0x4A, 0x78});
    // The whole job is 19 bytes: 4 for the cut, 6 for each line with its end, 3 for the tear feed.
    // At n = 16 both lines are out and just the tear feed is lost, yet the result is still 0.
    for (size_t n = 0; n <= whole.size(); ++n) {
        env_.AcceptOnly(n);
        EXPECT_EQ(printer_.PrintLineRepeated("abc", 2), n == whole.size() ? 1 : 0) << n;
        EXPECT_EQ(Hex(Sent()), Hex(whole.substr(0, n))) << n;
    }
    env_.AcceptOnly(SIZE_MAX);
}

TEST_F(PrinterCommandsOnFile, FailedSendsReturnZeroAndOnlyInitializeTellsTheOperator) {
    env_.InjectFault(EnvCall::StreamFlush, PlatformError::DeviceGone);
    EXPECT_EQ(printer_.SendJobPreamble(), 0);
    EXPECT_EQ(printer_.FeedLines(1), 0);
    EXPECT_EQ(printer_.FeedAndCut(), 0);
    // Checked before InitializePrinter runs, so that the single message found afterwards can be
    // its own.
    EXPECT_TRUE(env_.messages().empty());
    EXPECT_EQ(printer_.InitializePrinter(), 0);
    ASSERT_EQ(env_.messages().size(), 1u);
    EXPECT_EQ(env_.messages()[0].text, gbk::kMsgInitFailed);
    EXPECT_EQ(env_.messages()[0].icon, 0);
}

TEST(PrinterCommandsClosed, EveryOperationFailsWithoutADevice) {
    RecordingEnv env;
    CBillPrinter printer(&env);
    InvoiceTemplate saved = TheTemplate().invoice;
    TheTemplate().invoice = Feeds(1, 0, 0, 0);  // even a feed of nothing needs a device
    EXPECT_EQ(printer.SendJobPreamble(), 0);
    // On an open device this same template makes FeedAndCut return 1 with nothing sent, so the 0
    // here comes from the missing device alone.
    EXPECT_EQ(printer.FeedAndCut(), 0);
    EXPECT_EQ(printer.FeedBeforeTear(), 0);
    EXPECT_EQ(printer.FeedLines(1), 0);
    EXPECT_EQ(printer.ReverseFeedLines(1), 0);
    EXPECT_EQ(printer.ReverseFeedTearOffset(), 0);
    EXPECT_EQ(printer.FeedDots(108), 0);
    EXPECT_EQ(printer.PrintLineRepeated("x", 3), 0);
    EXPECT_TRUE(env.pauses().empty());
    EXPECT_TRUE(env.messages().empty());
    EXPECT_EQ(printer.InitializePrinter(), 0);
    ASSERT_EQ(env.messages().size(), 1u);
    EXPECT_EQ(env.messages()[0].text, gbk::kMsgInitFailed);
    TheTemplate().invoice = saved;
}

}  // namespace
}  // namespace invoiceprint
