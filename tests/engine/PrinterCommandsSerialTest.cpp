// The printer command set on a serial line: a pseudo-terminal stands in for the printer, and a
// reader thread takes what arrives at its master side as a printer would, at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/BillPrinter.h"
#include "support/RecordingEnv.h"
#include "support/JobFixtures.h"
#include "support/PseudoTerminal.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {
namespace {

using jobfixtures::Hex;
using Clock = std::chrono::steady_clock;

const std::string kCut = "\x1D\x56\x42\x1E";
const std::string kTear = "\x1B\x4A\x78";
const std::string kLineEnd = "\x1B\x64\x01";

// Reads the line continuously, so that nothing waits in the pseudo-terminal's buffer where the
// next command's buffer clear would discard it, and notes when each test line's end arrived.
class PrinterEnd {
public:
    explicit PrinterEnd(testsupport::PseudoTerminal &line) : line_(line), thread_([this] { Run(); }) {}
    ~PrinterEnd() { Stop(); }

    // Everything the library has sent since the last call, consumed: the end mark written behind
    // it is awaited (a minute at most, which only a test gone wrong reaches), so no byte the
    // library sent late or in excess can be missed, and none is waited for longer than it takes.
    std::string Take() {
        std::string out;
        if (!line_.WriteEndMark()) return out;
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < giveUp) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (testsupport::EndsWithEndMark(received_)) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::lock_guard<std::mutex> lock(mutex_);
        out.swap(received_);
        if (!testsupport::StripEndMark(&out)) ADD_FAILURE() << "the end mark never arrived";
        return out;
    }
    std::vector<Clock::time_point> LineArrivals() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lineArrivals_;
    }
    void Stop() {
        if (!thread_.joinable()) return;
        done_ = true;
        thread_.join();
    }

private:
    void Run() {
        std::string tail;
        while (!done_.load()) {
            std::string chunk = line_.ReadAvailable(5);
            Clock::time_point now = Clock::now();
            std::lock_guard<std::mutex> lock(mutex_);
            for (char c : chunk) {
                received_ += c;
                tail += c;
                if (tail.size() > kLineEnd.size()) tail.erase(0, 1);
                if (tail == kLineEnd) lineArrivals_.push_back(now);
            }
        }
    }

    testsupport::PseudoTerminal &line_;
    std::mutex mutex_;
    std::string received_;
    std::vector<Clock::time_point> lineArrivals_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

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

TEST_F(PrinterCommandsOnSerial, CommandsArriveAsBuilt) {
    PrinterEnd printerEnd(line_);
    RecordingEnv env;
    CBillPrinter printer(&env);
    ASSERT_EQ(printer.OpenDevice(line_.deviceName()), 1);

    EXPECT_EQ(printer.InitializePrinter(), 1);
    // Written out from the printer's command set: ESC @; ESC N 8 1; ESC N 4 1; ESC N 7 0 (black
    // mark off); ESC N 6 0 (direction); GS ( F with 4 parameter bytes for the head mark (1) and
    // the tear mark (2), both at offset 0.
    const std::string init("\x1B\x40" "\x1B\x4E\x08\x01" "\x1B\x4E\x04\x01" "\x1B\x4E\x07\x00" "\x1B\x4E\x06\x00"
                           "\x1D\x28\x46\x04\x00\x01\x00\x00\x00" "\x1D\x28\x46\x04\x00\x02\x00\x00\x00", 36);
    EXPECT_EQ(Hex(printerEnd.Take()), Hex(init));

    EXPECT_EQ(printer.FeedLines(300), 1);
    EXPECT_EQ(Hex(printerEnd.Take()), Hex("\x1B\x64\x2C"));
}

TEST_F(PrinterCommandsOnSerial, ShortSerialWriteEndsTheRepeatedLine) {
    RecordingEnv env;
    CBillPrinter printer(&env);
    ASSERT_EQ(printer.OpenDevice(line_.deviceName()), 1);
    env.LimitWrites(3);  // every write comes back short, the cut's first
    EXPECT_EQ(printer.PrintLineRepeated("ABCDEF", 4), 0);
    EXPECT_TRUE(env.pauses().empty());
    EXPECT_EQ(env.CountCalls("Serial.Write"), 1);  // the cut, and no line after it
}

TEST_F(PrinterCommandsOnSerial, RepeatedLinesArriveAPauseApart) {
    // The real pause, measured at the printer's end of the line. (With the pauses only recorded,
    // the feed's buffer clear would come before the pseudo-terminal has passed the lines on.)
    PrinterEnd printerEnd(line_);
    CBillPrinter printer;
    ASSERT_EQ(printer.OpenDevice(line_.deviceName()), 1);

    Clock::time_point start = Clock::now();
    EXPECT_EQ(printer.PrintLineRepeated("LINE", 3), 1);
    Clock::time_point end = Clock::now();
    const std::string line = "LINE" + kLineEnd;
    const std::string expected = kCut + line + line + line + kTear;
    std::string received = printerEnd.Take();
    printerEnd.Stop();
    EXPECT_EQ(Hex(received), Hex(expected));

    std::vector<Clock::time_point> arrivals = printerEnd.LineArrivals();
    ASSERT_EQ(arrivals.size(), 3u) << Hex(received);
    EXPECT_LE(arrivals[0], arrivals[1]);
    EXPECT_LE(arrivals[1], arrivals[2]);
    // Three pauses of 150 ms: generous lower bounds only.
    EXPECT_GE(end - start, std::chrono::milliseconds(400));
    EXPECT_GE(arrivals[2] - arrivals[0], std::chrono::milliseconds(250));
}

}  // namespace
}  // namespace invoiceprint
