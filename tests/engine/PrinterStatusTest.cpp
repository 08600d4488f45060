// The printer's status bytes, bit by bit, and the bound of the wait for a page's answer.
#include "engine/PrinterStatus.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace invoiceprint {
namespace {

// Each fixed bit of an answer on its own: a byte with one of them wrong is no answer.
TEST(PrinterStatusTest, AnswersAreToldApartByTheirFixedBits) {
    const struct {
        uint8_t byte;
        bool realTime;
        bool paperSensor;
    } cases[] = {
        {0x12, true, false},   // bits 1 and 4 set: a real-time answer
        {0x7E, true, false},   // with every variable bit set
        {0x13, false, false},  // bit 0 set: XOFF, not an answer
        {0x11, false, false},  // XON: bit 1 clear
        {0x10, false, false},  // bit 1 clear
        {0x02, false, true},   // bit 4 clear: no real-time answer, but a paper-sensor one
        {0x92, false, false},  // bit 7 set
        {0x00, false, true},   // the paper sensor with paper
        {0x0F, false, true},   // near its end and out
        {0x6F, false, true},   // bits 5 and 6 are free in the sensor's answer
        {0x80, false, false},  // bit 7 set
        {0x1C, false, false},  // bit 4 set: not the sensor's, bit 1 clear: not real-time
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsRealTimeStatusAnswer(c.byte), c.realTime) << int(c.byte);
        EXPECT_EQ(IsPaperSensorAnswer(c.byte), c.paperSensor) << int(c.byte);
    }
}

TEST(PrinterStatusTest, PaperSensorSaysOutOnlyWithBothBits) {
    EXPECT_TRUE(PaperSensorSaysOut(0x0C));
    EXPECT_TRUE(PaperSensorSaysOut(0x0F));
    EXPECT_FALSE(PaperSensorSaysOut(0x08));
    EXPECT_FALSE(PaperSensorSaysOut(0x04));
    EXPECT_FALSE(PaperSensorSaysOut(0x03));  // near its end is not out
    EXPECT_FALSE(PaperSensorSaysOut(0x00));
}

// Each bit that stops a job, on its own, in the answer that carries it.
TEST(PrinterStatusTest, EachCauseOnItsOwn) {
    struct Expect {
        bool offline, coverOpen, paperOut, paperNearEnd, error;
    };
    const struct {
        std::array<uint8_t, 4> raw;
        Expect expect;
    } cases[] = {
        {{0x12, 0x12, 0x12, 0x12}, {false, false, false, false, false}},
        {{0x1A, 0x12, 0x12, 0x12}, {true, false, false, false, false}},   // DLE EOT 1 bit 3
        {{0x12, 0x16, 0x12, 0x12}, {false, true, false, false, false}},   // DLE EOT 2 bit 2
        {{0x12, 0x1A, 0x12, 0x12}, {false, false, false, false, false}},  // 2 bit 3: feed button
        {{0x12, 0x32, 0x12, 0x12}, {false, false, true, false, false}},   // 2 bit 5
        {{0x12, 0x52, 0x12, 0x12}, {false, false, false, false, true}},   // 2 bit 6
        {{0x12, 0x12, 0x1A, 0x12}, {false, false, false, false, true}},   // 3 bit 3: cutter
        {{0x12, 0x12, 0x32, 0x12}, {false, false, false, false, true}},   // 3 bit 5
        {{0x12, 0x12, 0x52, 0x12}, {false, false, false, false, true}},   // 3 bit 6
        {{0x12, 0x12, 0x16, 0x12}, {false, false, false, false, false}},  // 3 bit 2: not a cause
        {{0x12, 0x12, 0x12, 0x72}, {false, false, true, false, false}},   // 4 bits 5-6
        {{0x12, 0x12, 0x12, 0x32}, {false, false, false, false, false}},  // 4 bit 5 alone
        {{0x12, 0x12, 0x12, 0x52}, {false, false, false, false, false}},  // 4 bit 6 alone
        {{0x12, 0x12, 0x12, 0x1E}, {false, false, false, true, false}},   // 4 bits 2-3
        {{0x12, 0x12, 0x12, 0x16}, {false, false, false, false, false}},  // 4 bit 2 alone
    };
    for (const auto &c : cases) {
        const PrinterState state = DecodePrinterState(c.raw);
        SCOPED_TRACE(testing::Message() << int(c.raw[0]) << " " << int(c.raw[1]) << " " << int(c.raw[2]) << " "
                                        << int(c.raw[3]));
        EXPECT_EQ(state.raw, c.raw);
        EXPECT_EQ(state.offline, c.expect.offline);
        EXPECT_EQ(state.coverOpen, c.expect.coverOpen);
        EXPECT_EQ(state.paperOut, c.expect.paperOut);
        EXPECT_EQ(state.paperNearEnd, c.expect.paperNearEnd);
        EXPECT_EQ(state.error, c.expect.error);
        EXPECT_EQ(state.Ready(), !c.expect.offline && !c.expect.coverOpen && !c.expect.paperOut && !c.expect.error);
    }
}

// 2 s, and 50 ms for every 11 bytes rounded up; a day at most.
TEST(PrinterStatusTest, ConfirmationBoundGrowsWithTheBytesStillToPrint) {
    EXPECT_EQ(ConfirmationBoundMs(0), 2000u);
    EXPECT_EQ(ConfirmationBoundMs(1), 2005u);
    EXPECT_EQ(ConfirmationBoundMs(11), 2050u);
    EXPECT_EQ(ConfirmationBoundMs(12), 2055u);
    EXPECT_EQ(ConfirmationBoundMs(1442), 2000u + 6555u);
    constexpr uint32_t kDay = 24u * 60 * 60 * 1000;
    EXPECT_LT(ConfirmationBoundMs(uint64_t{kDay} * 11 / 50 - 1000), kDay);
    EXPECT_EQ(ConfirmationBoundMs(uint64_t{1} << 40), kDay);
    EXPECT_EQ(ConfirmationBoundMs(UINT64_MAX), kDay);
}

}  // namespace
}  // namespace invoiceprint
