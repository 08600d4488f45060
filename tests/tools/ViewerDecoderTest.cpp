// The decoder on hand-made byte streams: every command the library and template command rows
// send, text with GBK pairs and both line ends, and bytes that must be reported, not printed.
#include <gtest/gtest.h>

#include <random>

#include "EscPosDecoder.h"
#include "PaperModel.h"
#include "TextRenderer.h"
#include "support/JobFixtures.h"

namespace invoiceprint {
namespace {

using jobfixtures::Gbk;

struct CommandCase {
    std::string bytes;
    EscPosKind kind;
    int a, b, c;
};

TEST(ViewerDecoder, DecodesEachCommandWithItsArguments) {
    const CommandCase cases[] = {
        {"\x1B@", EscPosKind::Initialize, 0, 0, 0},
        {"\x1B!\x01", EscPosKind::SelectPrintMode, 1, 0, 0},
        {"\x1B" "3\x1E", EscPosKind::SetLineSpacing, 30, 0, 0},
        {"\x1BJ\x90", EscPosKind::FeedDots, 144, 0, 0},
        {"\x1BK\xA8", EscPosKind::ReverseFeedDots, 168, 0, 0},
        {"\x1B" "d\x05", EscPosKind::FeedLines, 5, 0, 0},
        {"\x1B" "e\x02", EscPosKind::ReverseFeedLines, 2, 0, 0},
        {"\x1B" "E\x01", EscPosKind::Emphasis, 1, 0, 0},
        {"\x1B-\x01", EscPosKind::Underline, 1, 0, 0},
        {"\x1BN\x07\x01", EscPosKind::ExtendedSetting, 7, 1, 0},
        {std::string("\x1CS\x00\x02", 4), EscPosKind::HanziSpacing, 0, 2, 0},
        {std::string("\x1D(F\x04\x00\x02\x00\x78\x00", 9), EscPosKind::MarkPosition, 2, 0, 120},
        {std::string("\x1D(F\x04\x00\x01\x31\x2C\x01", 9), EscPosKind::MarkPosition, 1, 49, 300},
        {"\x1DVB\x18", EscPosKind::Cut, 66, 24, 0},
        {std::string("\x1DV\x00", 3), EscPosKind::Cut, 0, 0, 0},
        {"\x10\x04\x01", EscPosKind::StatusRequest, 1, 0, 0},
        {"\x1Dr\x01", EscPosKind::TransmitStatus, 1, 0, 0},
        {"\x1Dr1", EscPosKind::TransmitStatus, 49, 0, 0},
    };
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(jobfixtures::Hex(c.bytes));
        const std::vector<EscPosEvent> events = DecodeEscPos(c.bytes);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, c.kind);
        EXPECT_EQ(events[0].bytes, c.bytes);
        EXPECT_EQ(events[0].a, c.a);
        EXPECT_EQ(events[0].b, c.b);
        EXPECT_EQ(events[0].c, c.c);
    }
}

TEST(ViewerDecoder, SplitsThePrinterInitialisationIntoItsSevenCommands) {
    const std::string init("\x1B\x40\x1B\x4E\x08\x01\x1B\x4E\x04\x01\x1B\x4E\x07\x01\x1B\x4E\x06\x00"
                           "\x1D\x28\x46\x04\x00\x01\x00\x18\x00\x1D\x28\x46\x04\x00\x02\x00\x78\x00",
                           36);
    const std::vector<EscPosEvent> events = DecodeEscPos(init);
    ASSERT_EQ(events.size(), 7u);
    const size_t offsets[] = {0, 2, 6, 10, 14, 18, 27};
    for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].offset, offsets[i]);
    EXPECT_EQ(events[3].kind, EscPosKind::ExtendedSetting);
    EXPECT_EQ(events[3].a, 7);
    EXPECT_EQ(events[3].b, 1);
    EXPECT_EQ(events[5].c, 24);
    EXPECT_EQ(events[6].c, 120);
}

TEST(ViewerDecoder, TextRunsKeepGbkPairsAndEndAtLineEnds) {
    const std::string text = "A" + Gbk("开票") + "[1]\n\x1B" "E\x01\r" + Gbk("人");
    const std::vector<EscPosEvent> events = DecodeEscPos(text);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, EscPosKind::Text);
    EXPECT_EQ(events[0].bytes, "A" + Gbk("开票") + "[1]");
    EXPECT_EQ(events[1].kind, EscPosKind::LineFeed);
    EXPECT_EQ(events[1].offset, 8u);
    EXPECT_EQ(events[2].kind, EscPosKind::Emphasis);
    EXPECT_EQ(events[3].kind, EscPosKind::CarriageReturn);
    EXPECT_EQ(events[3].offset, 12u);
    EXPECT_EQ(events[4].bytes, Gbk("人"));
}

// A GBK pair whose second byte is '[' (0x5B) is still one character to the printer.
TEST(ViewerDecoder, ASecondByteInTheAsciiRangeBelongsToItsPair) {
    const std::string pair("\x81\x5B", 2);
    const std::vector<EscPosEvent> events = DecodeEscPos(pair + "A");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, pair + "A");
}

struct UnknownCase {
    std::string bytes;
    size_t offset;        // of the unknown run
    std::string unknown;  // its bytes
};

TEST(ViewerDecoder, ReportsBytesItDoesNotUnderstandWithTheirOffset) {
    const UnknownCase cases[] = {
        {"AB\x1Bz" "C", 2, "\x1Bz"},                        // unknown ESC command
        {"AB\x07\x07" "C", 2, "\x07\x07"},                  // stray control bytes, one report
        {"AB\x80" "C", 2, "\x80"},                          // neither single byte nor lead byte
        {"AB\xFF", 2, "\xFF"},
        {"AB\xB0\nC", 2, "\xB0"},                           // lead byte without its trail
        {"AB\x1BJ", 2, "\x1BJ"},                            // command cut off by the end
        {std::string("AB\x1D(F\x02\x00\x01\x02" "C", 10), 2, std::string("\x1D(F\x02\x00\x01\x02", 7)},
        {"AB\x1DV\x07" "C", 2, "\x1DV\x07"},                // unknown cut mode
        {"AB\x1C&C", 2, "\x1C&"},                           // FS command not sent by us
    };
    for (const UnknownCase &c : cases) {
        SCOPED_TRACE(jobfixtures::Hex(c.bytes));
        const std::vector<EscPosEvent> events = DecodeEscPos(c.bytes);
        std::vector<EscPosEvent> unknown;
        std::string all;
        for (const EscPosEvent &e : events) {
            all += e.bytes;
            if (e.kind == EscPosKind::Unknown) unknown.push_back(e);
        }
        EXPECT_EQ(all, c.bytes);  // every byte lands in exactly one event
        ASSERT_EQ(unknown.size(), 1u);
        EXPECT_EQ(unknown[0].offset, c.offset);
        EXPECT_EQ(unknown[0].bytes, c.unknown);
        EXPECT_NE(DescribeUnknown(unknown[0]).find("offset " + std::to_string(c.offset)), std::string::npos);
        EXPECT_EQ(events[0].kind, EscPosKind::Text);
        EXPECT_EQ(events[0].bytes, "AB");
    }
}

TEST(ViewerDecoder, DescribesUnknownBytesInHex) {
    const std::vector<EscPosEvent> events = DecodeEscPos("\x1Bz");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(DescribeUnknown(events[0]),
              "unknown byte(s) at offset 0: 1B 7A (ESC z is not a command this viewer knows)");
}

// Streams of arbitrary bytes, weighted towards command prefixes so that truncated and odd
// commands come up often: every byte lands in exactly one event, and the paper and its text
// view are built without fault.
TEST(ViewerDecoder, ArbitraryBytesAreAllAccountedFor) {
    std::mt19937 random(7);
    const unsigned char favourites[] = {0x1B, 0x1C, 0x1D, 0x10, 0x0A, 0x0D, 'J', 'K', 'V', 'B', '(', 'F', 0x04, 0xB0};
    for (int round = 0; round < 300; ++round) {
        std::string bytes(random() % 64, '\0');
        for (char &c : bytes) {
            c = static_cast<char>(random() % 2 ? favourites[random() % sizeof favourites] : random() % 256);
        }
        const std::vector<EscPosEvent> events = DecodeEscPos(bytes);
        std::string all;
        for (const EscPosEvent &e : events) {
            ASSERT_EQ(e.offset, all.size());
            ASSERT_FALSE(e.bytes.empty());
            all += e.bytes;
        }
        ASSERT_EQ(all, bytes);
        RenderPaperText(SimulatePaper(events));
    }
}

// The stream decoder fed in pieces of every size, down to one byte, hands on the same events as
// the whole stream gives: kinds, offsets, bytes, arguments and reasons.
TEST(ViewerDecoder, PiecesDecodeAsTheWhole) {
    std::mt19937 random(11);
    const unsigned char favourites[] = {0x1B, 0x1C, 0x1D, 0x10, 0x0A, 'r', 'V', 'B', '(', 'F', 0x04, 0xB0, 0xA1};
    const auto same = [](const EscPosEvent &x, const EscPosEvent &y) {
        return x.kind == y.kind && x.offset == y.offset && x.bytes == y.bytes && x.a == y.a && x.b == y.b &&
               x.c == y.c && x.text == y.text;
    };
    for (int round = 0; round < 300; ++round) {
        std::string bytes(random() % 96, '\0');
        for (char &c : bytes) {
            c = static_cast<char>(random() % 2 ? favourites[random() % sizeof favourites] : random() % 256);
        }
        const std::vector<EscPosEvent> whole = DecodeEscPos(bytes);
        for (const size_t largest : {size_t{1}, size_t{2}, size_t{5}, size_t{100}}) {
            std::vector<EscPosEvent> pieces;
            CEscPosStreamDecoder decoder([&pieces](const EscPosEvent &e) { pieces.push_back(e); });
            for (size_t at = 0; at < bytes.size();) {
                const size_t n = std::min(bytes.size() - at, 1 + random() % largest);
                decoder.Feed(bytes.data() + at, n);
                at += n;
            }
            decoder.Finish();
            ASSERT_EQ(pieces.size(), whole.size()) << jobfixtures::Hex(bytes) << " in pieces of up to " << largest;
            for (size_t i = 0; i < whole.size(); ++i) {
                ASSERT_TRUE(same(pieces[i], whole[i])) << jobfixtures::Hex(bytes) << " event " << i;
            }
        }
    }
}

// Runs of text and of stray bytes are handed on in pieces of at most kMaxEventBytes, a GBK pair
// never split, so that a capture without line feeds takes no more memory than a piece.
TEST(ViewerDecoder, LongRunsComeInBoundedPieces) {
    const struct {
        const char *name;
        std::string bytes;
        EscPosKind kind;
        std::vector<size_t> sizes;
    } cases[] = {
        {"text of the limit", std::string(kMaxEventBytes, 'A'), EscPosKind::Text, {kMaxEventBytes}},
        {"text one over", std::string(kMaxEventBytes + 1, 'A'), EscPosKind::Text, {kMaxEventBytes, 1}},
        {"a pair across the limit", std::string(kMaxEventBytes - 1, 'A') + Gbk("开"), EscPosKind::Text,
         {kMaxEventBytes - 1, 2}},
        {"pairs only", [] { std::string t; for (size_t i = 0; i < kMaxEventBytes; ++i) t += Gbk("开"); return t; }(),
         EscPosKind::Text, {kMaxEventBytes, kMaxEventBytes}},
        {"stray bytes of the limit", std::string(kMaxEventBytes, '\x01'), EscPosKind::Unknown, {kMaxEventBytes}},
        {"stray bytes one over", std::string(kMaxEventBytes + 1, '\x01'), EscPosKind::Unknown, {kMaxEventBytes, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<EscPosEvent> events = DecodeEscPos(c.bytes);
        std::vector<size_t> sizes;
        for (const EscPosEvent &e : events) {
            EXPECT_EQ(e.kind, c.kind);
            sizes.push_back(e.bytes.size());
        }
        EXPECT_EQ(sizes, c.sizes);
    }
}

}  // namespace
}  // namespace invoiceprint
