// The network device's time bounds where a printer does not behave: a connection that nobody
// answers gives up at the open's 5 s, a printer that stops reading is given up at the send's
// bound (5 s and 10 ms a byte) and not before, and a send after the printer reset the connection
// fails at once instead of waiting out the write's bound.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Env.h"
#include "support/LoopbackConnection.h"
#include "support/LoopbackListener.h"
#include "support/TcpTestPrinter.h"

namespace invoiceprint {
namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(TcpStreamBoundsTest, AConnectionNobodyAnswersGivesUpAtFiveSeconds) {
    int port = 0;
    const int listener = testsupport::LoopbackListener(0, &port);
    ASSERT_GE(listener, 0);
    // Fill the listener's queue: with it full, the kernel drops further connection requests
    // unanswered, as a printer that is switched off or behind a firewall that drops them.
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        queued.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    std::unique_ptr<ByteStream> stream;
    const PlatformStatus opened = Env::Default()->OpenStream("tcp://127.0.0.1:" + std::to_string(port), &stream);
    const long long elapsed = MsSince(start);
    EXPECT_EQ(opened.error, PlatformError::TimedOut);
    EXPECT_EQ(stream, nullptr);
    EXPECT_GE(elapsed, 4900);
    EXPECT_LE(elapsed, 6500);
    for (int fd : queued) close(fd);
    close(listener);
}

// Chunks written and flushed one by one to a printer that stopped reading: its window closes,
// and the flush of the chunk it never takes waits 5 s and 10 ms for each byte of the chunk, then
// gives up; every chunk before it was taken at once.
TEST(TcpStreamBoundsTest, APrinterThatStopsReadingIsGivenUpAtTheSendsBoundAndNotBefore) {
    for (const size_t chunk : {size_t{11}, size_t{300}}) {
        SCOPED_TRACE(chunk);
        testsupport::TcpTestPrinter::Options options;
        options.fault = testsupport::TcpTestPrinter::Fault::StopReading;
        options.receiveBuffer = 1;  // the system's smallest
        testsupport::TcpTestPrinter printer(options);
        ASSERT_TRUE(printer.ok());
        std::unique_ptr<ByteStream> stream;
        ASSERT_TRUE(Env::Default()->OpenStream(printer.DeviceName().substr(4), &stream).ok());
        const std::string bytes(chunk, 'x');
        const long long bound = 5000 + 10 * static_cast<long long>(chunk);
        PlatformStatus flushed = PlatformStatus::Ok();
        long long took = 0;
        for (size_t total = 0; flushed.ok() && total < 1000000; total += chunk) {
            size_t written = 0;
            ASSERT_TRUE(stream->Write(bytes.data(), bytes.size(), &written).ok());
            ASSERT_EQ(written, chunk);
            const auto start = Clock::now();
            flushed = stream->Flush();
            took = MsSince(start);
            if (flushed.ok()) {
                ASSERT_LT(took, 1000) << "a chunk the printer took waited";
            }
        }
        EXPECT_EQ(flushed.error, PlatformError::TimedOut);
        EXPECT_GE(took, bound - 50);
        EXPECT_LE(took, bound + 1500);
    }
}

TEST(TcpStreamBoundsTest, ASendAfterThePrinterResetFailsAtOnce) {
    testsupport::LoopbackConnection connection;
    ASSERT_TRUE(connection.ok()) << connection.failed();
    ByteStream &stream = connection.stream();
    size_t written = 0;
    ASSERT_TRUE(stream.Write("\x1B\x40", 2, &written).ok());
    ASSERT_EQ(written, 2u);
    ASSERT_TRUE(stream.Flush().ok());
    // The printer resets the connection (switched off and on, or its own time-out).
    const linger reset{1, 0};
    setsockopt(connection.printer(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    connection.ClosePrinter();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = Clock::now();
    const std::string page(200, 'x');
    const PlatformStatus wrote = stream.Write(page.data(), page.size(), &written);
    const PlatformStatus flushed = stream.Flush();
    EXPECT_FALSE(wrote.ok() && written == page.size() && flushed.ok());
    // Whichever of the two found the reset, it is the printer gone.
    EXPECT_EQ((wrote.ok() ? flushed : wrote).error, PlatformError::DeviceGone);
    EXPECT_LE(MsSince(start), 1000);
    uint8_t answer;
    size_t got = 0;
    EXPECT_EQ(stream.Read(&answer, 1, 1000, &got).error, PlatformError::DeviceGone);
}

}  // namespace
}  // namespace invoiceprint
