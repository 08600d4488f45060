// The conversions from document texts to record fields: amounts, numbers, BCD, the fiscal code
// and character-safe text fields.
#include <gtest/gtest.h>

#include <climits>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/FieldConversions.h"

namespace invoiceprint {
namespace {

// The record fields are printed and compared as unsigned 32-bit numbers, so the expected values
// are the bits the field holds: the whole unsigned range exactly, larger values held at its top,
// negative texts as their signed value.
constexpr uint32_t Bits(int64_t value) { return static_cast<uint32_t>(value); }

TEST(FieldConversionsTest, AmountToFenReadsTheFractionAsTenthsAndHundredths) {
    struct {
        const char *text;
        uint32_t fen;
    } const cases[] = {
        {"12.50", 1250}, {"12", 1200},    {"0.07", 7},    {"12.5", 1250},   {"0.5", 50},
        {"1.239", 123},  {"-0.50", Bits(-50)},  {"-12.5", Bits(-1250)}, {"12.", 1200},  {".5", 50},
        {"12.x5", 1200}, {"3.5yuan", 350}, {"", 0},        {"abc", 0},       {"-3", Bits(-300)},
        {"21474836.47", 2147483647u}, {"21474836.48", 2147483648u}, {"42949672.95", 4294967295u},
        {"42949672.96", 4294967295u}, {"99999999999", 4294967295u}, {"-99999999999", Bits(INT32_MIN)},
    };
    for (const auto &c : cases) EXPECT_EQ(static_cast<uint32_t>(AmountToFen(c.text)), c.fen) << c.text;
    EXPECT_EQ(AmountToFen(nullptr), 0);
}

TEST(FieldConversionsTest, ReadDecimal) {
    struct {
        const char *text;
        uint32_t value;
    } const cases[] = {
        {"42", 42},   {"  -17x", Bits(-17)}, {"\t+5", 5},   {"007", 7},  {"", 0},
        {"x1", 0},    {"- 1", 0},      {"2147483647", 2147483647u}, {"2147483648", 2147483648u},
        {"4294967295", 4294967295u}, {"4294967296", 4294967295u}, {"99999999999", 4294967295u},
        {"-99999999999", Bits(INT32_MIN)},
    };
    for (const auto &c : cases) EXPECT_EQ(static_cast<uint32_t>(ReadDecimal(c.text)), c.value) << c.text;
    EXPECT_EQ(ReadDecimal(nullptr), 0);
}

TEST(FieldConversionsTest, PackBcdWritesNoMoreThanItsWidth) {
    struct {
        const char *text;
        size_t width;
        int result;
        std::vector<uint8_t> bytes;  // what is written; everything after it stays untouched
    } const cases[] = {
        {"123", 8, 2, {0x01, 0x23}},
        {"201004060139", 7, 6, {0x20, 0x10, 0x04, 0x06, 0x01, 0x39}},
        {"20100406013959", 7, 7, {0x20, 0x10, 0x04, 0x06, 0x01, 0x39, 0x59}},
        {"2010040601395912", 7, 7, {0x20, 0x10, 0x04, 0x06, 0x01, 0x39, 0x59}},
        {"12345678901234567", 8, 8, {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56}},
        {"12A4", 8, -1, {0x12}},
        {"1A", 8, -1, {}},
        {"A", 8, -1, {}},
        {"", 8, 0, {}},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> out(c.width + 4, 0xEE);
        EXPECT_EQ(PackBcd(c.text, out.data(), c.width), c.result) << c.text;
        std::vector<uint8_t> expected = c.bytes;
        expected.resize(out.size(), 0xEE);
        EXPECT_EQ(out, expected) << c.text;
    }
    uint8_t untouched = 0xEE;
    EXPECT_EQ(PackBcd(nullptr, &untouched, 1), 0);
    EXPECT_EQ(untouched, 0xEE);
}

TEST(FieldConversionsTest, SplitFiscalCodeGivesTwoBigEndianHalves) {
    struct {
        const char *text;
        std::vector<uint8_t> bytes;
    } const cases[] = {
        {"0000000012" "0000000034", {0, 0, 0, 0x0C, 0, 0, 0, 0x22}},
        {"12345", {0, 0, 0x30, 0x39, 0, 0, 0x30, 0x39}},
        {"000001234500000", {0, 0, 0x30, 0x39, 0x49, 0x94, 0xF9, 0xA0}},  // halves overlap
        {"4294967295" "4294967295", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"9999999999" "0000000001", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1}},  // held at the top
        {"", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> out(8, 0xEE);
        SplitFiscalCode(c.text, out.data());
        EXPECT_EQ(out, c.bytes) << c.text;
    }
}

TEST(FieldConversionsTest, CopyTextFieldNeverEndsInHalfACharacter) {
    // 中 is D6 D0; 啊 is B0 A1, whose second byte looks like a first byte: the pairs must be
    // counted from the start of the text, not guessed from the byte before the cut.
    struct {
        const char *text;
        const char *field;  // what a field of 10 text bytes holds
    } const cases[] = {
        {"ABCDEFGHIJKL", "ABCDEFGHIJ"},
        {"A\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0", "A\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0"},
        {"\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0", "\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0"},
        {"AB\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0", "AB\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0"},
        {"\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1", "\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1"},
        {"X\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1", "X\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1"},
        {"\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80", "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80"},
        {"A\xD6", "A"},  // a first byte with nothing after it is half a character too
        // 0x80 is a character of its own in code page 936, never a first byte.
        {"A\x80", "A\x80"},
        {"ABCDEFGHI\x80\xD6\xD0", "ABCDEFGHI\x80"},
        {"short", "short"},
        {"", ""},
    };
    for (const auto &c : cases) {
        char field[11];
        std::memset(field, 0x7F, sizeof field);
        EXPECT_EQ(CopyTextField(field, sizeof field, c.text), std::strlen(c.field)) << c.text;
        char expected[11] = {};
        std::memcpy(expected, c.field, std::strlen(c.field));
        EXPECT_EQ(std::string(field, sizeof field), std::string(expected, sizeof expected)) << c.text;
    }
    char field[3] = {1, 2, 3};
    EXPECT_EQ(CopyTextField(field, sizeof field, nullptr), 0u);
    EXPECT_EQ(std::string(field, 3), std::string(3, '\0'));
}

TEST(FieldConversionsTest, CopyTextFieldTurnsEveryControlByteIntoASpace) {
    // Each byte on its own, first, inside and last: 0x01..0x1F and 0x7F become a space, every
    // other byte stays (0x20, 0x7E, and 0x80 and above with what follows them).
    for (int b = 1; b <= 0xFF; ++b) {
        const char byte = static_cast<char>(b);
        const bool control = b < 0x20 || b == 0x7F;
        const bool lead = b > 0x80;
        for (const std::string &text : {std::string(1, byte) + "ab", "a" + std::string(1, byte) + "b",
                                        "ab" + std::string(1, byte)}) {
            char field[8];
            const size_t copied = CopyTextField(field, sizeof field, text.c_str());
            std::string expected = text;
            if (control) std::replace(expected.begin(), expected.end(), byte, ' ');
            // A first byte at the very end has no second: it stays out.
            if (lead && text.back() == byte) expected.pop_back();
            EXPECT_EQ(std::string(field, copied), expected) << "byte " << b << " in \"" << text << "\"";
        }
    }
    // In a character's place: ESC after a first byte is no second byte of GBK, and goes as well.
    char field[8];
    EXPECT_EQ(std::string(field, CopyTextField(field, sizeof field, "\xB8\x1Bp")), "\xB8 p");
}

}  // namespace
}  // namespace invoiceprint
