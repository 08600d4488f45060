#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>

#include "platform/Env.h"
#include "support/JobFixtures.h"
#include "support/LoopbackListener.h"
#include "support/PseudoTerminal.h"

namespace invoiceprint {
namespace {

using jobfixtures::ReadFile;
using jobfixtures::TempDir;

TEST(PosixEnvTest, StreamIsHeldExclusivelyAndTruncatesOnlyWhenItGetsTheLock) {
    TempDir dir;
    std::string path = dir.Write("capture.prn", "old contents");
    Env *env = Env::Default();

    std::unique_ptr<ByteStream> stream = env->OpenStream(path);
    ASSERT_TRUE(stream);
    EXPECT_EQ("", ReadFile(path));
    ASSERT_EQ(5u, stream->Write("\x1B@abc", 5));
    ASSERT_TRUE(stream->Flush());
    EXPECT_EQ("\x1B@abc", ReadFile(path));

    // Root is not stopped by permissions, so the lock is what keeps a second user out.
    EXPECT_FALSE(env->ProbeDevice(path));
    EXPECT_FALSE(env->OpenStream(path));
    EXPECT_EQ("\x1B@abc", ReadFile(path)) << "a refused open must not empty the holder's capture";

    stream.reset();
    EXPECT_TRUE(env->ProbeDevice(path));
    EXPECT_EQ("\x1B@abc", ReadFile(path)) << "the probe never truncates";
}

// A FIFO opened for reading and writing has this process for its reader, and the bytes vanish
// into it. Written only when somebody else reads it, as a printer that is there.
TEST(PosixEnvTest, AFifoStreamOpensOnlyWithAReaderAndFailsWhenTheReaderLeaves) {
    TempDir dir;
    const std::string fifo = dir.File("printer.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Env *env = Env::Default();
    EXPECT_TRUE(env->ProbeDevice(fifo)) << "the probe does not open a FIFO, so its reader keeps its input";
    EXPECT_FALSE(env->OpenStream(fifo));

    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::unique_ptr<ByteStream> stream = env->OpenStream(fifo);
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->Write("\x1B@", 2), 2u);
    ASSERT_TRUE(stream->Flush());
    char bytes[4];
    EXPECT_EQ(read(reader, bytes, sizeof bytes), 2);

    // Without the guard the write raises SIGPIPE and this test program ends.
    close(reader);
    stream->Write("more", 4);
    EXPECT_FALSE(stream->Flush());
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "no SIGPIPE is left waiting for the host";
}

// Which streams the engine trickles a page to: what can overflow (a printer's character device,
// here a pseudo-terminal and the null device, a FIFO another program reads, a network printer) is
// paced; a regular file takes a job at once.
TEST(PosixEnvTest, OnlyARegularFileIsWrittenWithoutPacing) {
    TempDir dir;
    Env *env = Env::Default();
    std::unique_ptr<ByteStream> file = env->OpenStream(dir.Write("capture.prn", ""));
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->NeedsPacing()) << "a regular file";

    testsupport::PseudoTerminal line;
    std::unique_ptr<ByteStream> terminal = env->OpenStream(line.slavePath());
    ASSERT_TRUE(terminal);
    EXPECT_TRUE(terminal->NeedsPacing()) << "a character device (a pseudo-terminal)";
    std::unique_ptr<ByteStream> null = env->OpenStream("/dev/null");
    ASSERT_TRUE(null);
    EXPECT_TRUE(null->NeedsPacing()) << "a character device (/dev/null)";

    const std::string fifo = dir.File("printer.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::unique_ptr<ByteStream> pipe = env->OpenStream(fifo);
    ASSERT_TRUE(pipe);
    EXPECT_TRUE(pipe->NeedsPacing()) << "a FIFO with a reader";
    close(reader);

    int port = 0;
    const int listener = testsupport::LoopbackListener(1, &port);
    ASSERT_GE(listener, 0);
    std::unique_ptr<ByteStream> network = env->OpenStream("tcp://127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(network);
    EXPECT_TRUE(network->NeedsPacing()) << "a network printer";
    network.reset();
    close(listener);
}

TEST(PosixEnvTest, ProbeOpensOnlyWhatExists) {
    TempDir dir;
    EXPECT_FALSE(Env::Default()->ProbeDevice(dir.File("missing")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST(PosixEnvTest, SerialPortIsHeldExclusivelyAlsoForRoot) {
    testsupport::PseudoTerminal pty;
    Env *env = Env::Default();
    std::unique_ptr<SerialPort> port;
    ASSERT_TRUE(env->OpenSerialPort(pty.slavePath(), &port).ok());

    std::unique_ptr<SerialPort> second;
    const PlatformStatus busy = env->OpenSerialPort(pty.slavePath(), &second);
    EXPECT_EQ(PlatformError::Busy, busy.error);
    EXPECT_EQ(static_cast<uint32_t>(EBUSY), busy.systemCode);
    EXPECT_FALSE(second);
    EXPECT_FALSE(env->ProbeDevice(pty.slavePath()));

    port.reset();
    EXPECT_TRUE(env->ProbeDevice(pty.slavePath()));
    const PlatformStatus missing = env->OpenSerialPort("/dev/no-such-tty", &second);
    EXPECT_EQ(PlatformError::NotFound, missing.error);
    EXPECT_EQ(static_cast<uint32_t>(ENOENT), missing.systemCode);
}

TEST(PosixEnvTest, ReadWholeFileNeedsRoomForATerminatingNul) {
    TempDir dir;
    Env *env = Env::Default();
    char buffer[8];

    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(1, env->ReadWholeFile(dir.Write("seven", "1234567"), buffer, sizeof buffer));
    EXPECT_EQ(0, std::memcmp(buffer, "1234567\0", 8));

    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(1, env->ReadWholeFile(dir.Write("short", "ab"), buffer, sizeof buffer));
    EXPECT_EQ(0, std::memcmp(buffer, "ab\0\0\0\0\0\0", 8));

    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(0, env->ReadWholeFile(dir.Write("eight", "12345678"), buffer, sizeof buffer));
    EXPECT_EQ(0, env->ReadWholeFile(dir.File("missing"), buffer, sizeof buffer));
    EXPECT_EQ(0, env->ReadWholeFile(dir.path(), buffer, sizeof buffer));
    EXPECT_EQ(0, std::memcmp(buffer, "xxxxxxxx", 8)) << "a refused read leaves the buffer alone";
}

TEST(PosixEnvTest, ReadWholeFileRefusesAFifoWithoutWaitingForAWriter) {
    TempDir dir;
    const std::string fifo = dir.File("template.ini");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    char buffer[8];
    std::future<int> read =
        std::async(std::launch::async, [&] { return Env::Default()->ReadWholeFile(fifo, buffer, sizeof buffer); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the stuck open go, so the test reports instead of hanging.
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        ADD_FAILURE() << "the read waited for a writer";
    }
    EXPECT_EQ(0, read.get());
}

TEST(PosixEnvTest, ErrorTextsComeFromTheSystem) {
    EXPECT_EQ("No such file or directory", Env::Default()->ErrorText(ENOENT));
    EXPECT_EQ("", Env::Default()->ErrorText(100000));
}

}  // namespace
}  // namespace invoiceprint
