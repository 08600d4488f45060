// The seam's bounded read on each POSIX device: the answer that came, nothing within the bound,
// the other end gone, and a device with no way back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Env.h"
#include "support/LoopbackConnection.h"
#include "support/PseudoTerminal.h"
#include "support/TestFiles.h"

namespace invoiceprint {
namespace {

// The test holds both ends of a pseudo-terminal, so bytes written to master reach the port as the
// device's answer. The steps share one open port and depend on their order.
TEST(DeviceReadTest, SerialPortReadsTheAnswerTimesOutAndSeesTheLineGo) {
    int master = -1, slave = -1;
    std::string path;
    ASSERT_TRUE(testsupport::OpenRawPseudoTerminal(&master, &slave, &path));
    std::unique_ptr<SerialPort> port;
    ASSERT_TRUE(Env::Default()->OpenSerialPort(path, &port).ok());
    ASSERT_TRUE(port->Configure({9600, ParityNone, 8, StopBitsOne, FlowNone}).ok());
    uint8_t bytes[8];
    // No read into this 8-byte buffer can give 99, so the zero checks prove that Read sets the
    // count itself.
    uint32_t got = 99;
    EXPECT_TRUE(port->Read(bytes, 0, 0, &got).ok());  // it reads at all
    EXPECT_EQ(got, 0u);
    PlatformStatus status = port->Read(bytes, sizeof bytes, 50, &got);
    EXPECT_EQ(status.error, PlatformError::TimedOut);
    EXPECT_EQ(got, 0u);
    // The explicit length keeps the zero byte, which is part of the answer.
    ASSERT_EQ(write(master, "\x12\x00", 2), 2);
    // Two bytes are a success although the buffer holds eight: a partial answer is not a timeout.
    status = port->Read(bytes, sizeof bytes, 1000, &got);
    ASSERT_TRUE(status.ok());
    ASSERT_EQ(got, 2u);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x00);
    // A second read after the answer finds nothing more.
    EXPECT_EQ(port->Read(bytes, sizeof bytes, 0, &got).error, PlatformError::TimedOut);
    // Closing the master hangs up the line, which must be told apart from mere silence:
    // DeviceGone, not TimedOut.
    close(master);
    EXPECT_EQ(port->Read(bytes, sizeof bytes, 1000, &got).error, PlatformError::DeviceGone);
    port.reset();
    close(slave);
}

// Expects the same results from a ByteStream as from the serial port: silence is TimedOut, a
// closed peer is DeviceGone with a count of 0.
TEST(DeviceReadTest, NetworkPrinterAnswersOnItsConnectionUntilItCloses) {
    testsupport::LoopbackConnection connection;
    ASSERT_TRUE(connection.ok()) << connection.failed();
    ByteStream &stream = connection.stream();
    uint8_t bytes[8];
    size_t got = 99;
    EXPECT_TRUE(stream.Read(bytes, 0, 0, &got).ok());
    EXPECT_EQ(stream.Read(bytes, sizeof bytes, 50, &got).error, PlatformError::TimedOut);
    ASSERT_EQ(write(connection.printer(), "\x12", 1), 1);
    ASSERT_TRUE(stream.Read(bytes, sizeof bytes, 1000, &got).ok());
    ASSERT_EQ(got, 1u);
    EXPECT_EQ(bytes[0], 0x12);
    connection.ClosePrinter();
    EXPECT_EQ(stream.Read(bytes, sizeof bytes, 1000, &got).error, PlatformError::DeviceGone);
    EXPECT_EQ(got, 0u);
}

TEST(DeviceReadTest, FileAndFifoHaveNoWayBack) {
    testsupport::TempDir dir;
    const std::string file = dir.Write("capture.prn", "");
    std::unique_ptr<ByteStream> stream;
    ASSERT_TRUE(Env::Default()->OpenStream(file, &stream).ok());
    ASSERT_NE(stream, nullptr);
    uint8_t bytes[4];
    size_t got = 99;
    // Even a read of zero bytes fails here, while it succeeds on the serial port and the
    // connection, so it tells whether a device can answer at all.
    EXPECT_EQ(stream->Read(bytes, 0, 0, &got).error, PlatformError::Unsupported);
    EXPECT_EQ(stream->Read(bytes, sizeof bytes, 10, &got).error, PlatformError::Unsupported);
    EXPECT_EQ(got, 0u);
    const std::string fifo = dir.File("printer.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The read end comes first and does not block: a blocking open would wait for a writer, and
    // opening a FIFO for writing alone waits or fails while nobody reads.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::unique_ptr<ByteStream> pipe;
    ASSERT_TRUE(Env::Default()->OpenStream(fifo, &pipe).ok());
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(pipe->Read(bytes, sizeof bytes, 10, &got).error, PlatformError::Unsupported);
    pipe.reset();
    close(reader);
}

}  // namespace
}  // namespace invoiceprint
