// The printer command set on a serial line: a pseudo-terminal stands in for the printer, and the
// test reads what arrives at its master side.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "device/BillPrinter.h"
#include "platform/RecordingEnv.h"
#include "support/JobFixtures.h"
#include "support/PseudoTerminal.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {
namespace {

using jobfixtures::Hex;

// Gives each test its own pseudo-terminal and known feed settings. The invoice template lives
// outside the fixture, so what SetUp changes there would leak into later tests if TearDown did not
// put it back.
class PrinterCommandsOnSerial : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = TheTemplate().invoice;
        TheTemplate().invoice = InvoiceTemplate{};
        TheTemplate().invoice.feedToTearOffset = 30;
        TheTemplate().invoice.feedBeforeTear = 120;
    }
    void TearDown() override { TheTemplate().invoice = saved_; }

    testsupport::PseudoTerminal line_;
    InvoiceTemplate saved_{};
};

// The last byte is feedToTearOffset from SetUp: 30 is 0x1E. Changing one means changing the other.
const std::string kCut = "\x1D\x56\x42\x1E";
// Ends in feedBeforeTear, 120 as 0x78.
const std::string kTear = "\x1B\x4A\x78";
const std::string kLineEnd = "\x1B\x64\x01";

TEST_F(PrinterCommandsOnSerial, CommandsArriveAsBuilt) {
    RecordingEnv env;
    CBillPrinter printer(&env);
    ASSERT_EQ(printer.OpenDevice(line_.deviceName()), 1);

    EXPECT_EQ(printer.InitializePrinter(), 1);
    std::string init = line_.ReadAvailable();
    EXPECT_EQ(init.size(), 36u) << Hex(init);
    EXPECT_EQ(Hex(init.substr(0, 6)), Hex("\x1B\x40\x1B\x4E\x08\x01"));

    // The count travels in a single byte: 300 is 0x12C, and 0x2C is what is expected on the line.
    EXPECT_EQ(printer.FeedLines(300), 1);
    EXPECT_EQ(Hex(line_.ReadAvailable()), Hex("\x1B\x64\x2C"));

    EXPECT_EQ(printer.PrintLineRepeated("AB", 2), 1);
    // One cut leads and one tear feed closes the whole run, while the line end follows each
    // repeat. The pause also follows the last repeat, hence two pauses for two lines.
    EXPECT_EQ(Hex(line_.ReadAvailable()), Hex(kCut + "AB" + kLineEnd + "AB" + kLineEnd + kTear));
    EXPECT_EQ(env.pauses(), (std::vector<uint32_t>{150, 150}));
}

TEST_F(PrinterCommandsOnSerial, ShortSerialWriteEndsTheRepeatedLine) {
    RecordingEnv env;
    CBillPrinter printer(&env);
    ASSERT_EQ(printer.OpenDevice(line_.deviceName()), 1);
    env.LimitWrites(3);  // every write comes back short; the cut's result is not consulted
    // The cut is four bytes and so is already short at three, yet the line is still tried; its
    // short write returns 0 before any pause or further repeat.
    EXPECT_EQ(printer.PrintLineRepeated("ABCDEF", 4), 0);
    EXPECT_TRUE(env.pauses().empty());
    EXPECT_EQ(env.CountCalls("Serial.Write"), 2);  // the cut, then the first line
}

TEST_F(PrinterCommandsOnSerial, RepeatedLinesArriveAPauseApart) {
    // The real pause, measured at the printer's end of the line.
    CBillPrinter printer;
    ASSERT_EQ(printer.OpenDevice(line_.deviceName()), 1);

    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> lineArrivals;
    std::string received;
    std::atomic<bool> done{false};
    auto take = [&](const std::string &chunk) {
        Clock::time_point now = Clock::now();
        // Testing the tail after each byte finds a line end even when it is split between two
        // reads.
        for (char c : chunk) {
            received += c;
            if (received.size() >= kLineEnd.size() &&
                received.compare(received.size() - kLineEnd.size(), kLineEnd.size(), kLineEnd) == 0) {
                lineArrivals.push_back(now);
            }
        }
    };
    // Only this thread touches received and lineArrivals until the join, so they need no lock.
    std::thread reader([&] {
        while (!done.load()) take(line_.ReadAvailable(5));
        take(line_.ReadAvailable(50));
    });
    Clock::time_point start = Clock::now();
    int result = printer.PrintLineRepeated("LINE", 3);
    Clock::time_point end = Clock::now();
    usleep(100000);
    done = true;
    reader.join();

    EXPECT_EQ(result, 1);
    ASSERT_EQ(lineArrivals.size(), 3u) << Hex(received);
    EXPECT_LE(lineArrivals[0], lineArrivals[1]);
    EXPECT_LE(lineArrivals[1], lineArrivals[2]);
    // Three pauses of 150 ms: generous lower bounds only.
    EXPECT_GE(end - start, std::chrono::milliseconds(400));
    // Two pauses lie between the first and third line end, nominally 300 ms.
    EXPECT_GE(lineArrivals[2] - lineArrivals[0], std::chrono::milliseconds(250));
}

}  // namespace
}  // namespace invoiceprint
