/*
 * Runs Env::Default() against real files, FIFOs, pseudo-terminals and a loopback socket, and pins
 * down which PlatformError, and often which errno, a refusal carries. A test opens a stream or
 * port through the Env and then checks the effect from outside: it reads the file back, probes the
 * path or opens it a second time. Order matters in the locking tests: the holder must be alive
 * while the rival tries, and destroyed before the path is expected to be free.
 */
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

// The stream path opens to, or null when the open fails.
std::unique_ptr<ByteStream> Opened(Env *env, const std::string &path) {
    // The status is dropped here, so a test that must tell Busy from DeviceGone calls OpenStream
    // itself.
    std::unique_ptr<ByteStream> stream;
    return env->OpenStream(path, &stream).ok() ? std::move(stream) : nullptr;
}

TEST(PosixEnvTest, StreamIsHeldExclusivelyAndTruncatesOnlyWhenItGetsTheLock) {
    TempDir dir;
    std::string path = dir.Write("capture.prn", "old contents");
    Env *env = Env::Default();

    std::unique_ptr<ByteStream> stream;
    ASSERT_TRUE(env->OpenStream(path, &stream).ok());
    ASSERT_TRUE(stream);
    // The open alone empties the file: "old contents" is gone before the first write.
    EXPECT_EQ("", ReadFile(path));
    size_t written = 0;
    // The hex escape ends at '@', which is no hex digit, so the literal is ESC, '@', 'a', 'b',
    // 'c': five bytes.
    ASSERT_TRUE(stream->Write("\x1B@abc", 5, &written).ok());
    ASSERT_EQ(5u, written);
    ASSERT_TRUE(stream->Flush().ok());
    EXPECT_EQ("\x1B@abc", ReadFile(path));

    // Root is not stopped by permissions, so the lock is what keeps a second user out.
    const PlatformStatus probed = env->ProbeDevice(path);
    // Holder and rival are the same process here, so the lock has to belong to the open file, as
    // flock's does. A process-owned fcntl record lock would let the second open through.
    EXPECT_EQ(probed.error, PlatformError::Busy);
    EXPECT_EQ(probed.systemCode, static_cast<uint32_t>(EBUSY));
    std::unique_ptr<ByteStream> second;
    EXPECT_EQ(env->OpenStream(path, &second).error, PlatformError::Busy);
    EXPECT_FALSE(second);
    EXPECT_EQ("\x1B@abc", ReadFile(path)) << "a refused open must not empty the holder's capture";

    // Destroying the stream is what gives up the lock; probed any earlier, the path is still Busy.
    stream.reset();
    EXPECT_TRUE(env->ProbeDevice(path).ok());
    EXPECT_EQ("\x1B@abc", ReadFile(path)) << "the probe never truncates";
}

// A FIFO opened for reading and writing has this process for its reader, and the bytes vanish
// into it. Written only when somebody else reads it, as a printer that is there.
TEST(PosixEnvTest, AFifoStreamOpensOnlyWithAReaderAndFailsWhenTheReaderLeaves) {
    TempDir dir;
    const std::string fifo = dir.File("printer.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Env *env = Env::Default();
    EXPECT_TRUE(env->ProbeDevice(fifo).ok()) << "the probe does not open a FIFO, so its reader keeps its input";
    std::unique_ptr<ByteStream> stream;
    const PlatformStatus unread = env->OpenStream(fifo, &stream);
    EXPECT_EQ(unread.error, PlatformError::DeviceGone) << "nobody reads it, as a printer that is not there";
    // ENXIO is how a non-blocking, write-only open of a FIFO says that nobody has the read end. A
    // blocking open would hang the test here instead.
    EXPECT_EQ(unread.systemCode, static_cast<uint32_t>(ENXIO));
    EXPECT_FALSE(stream);

    // O_NONBLOCK lets the read end open before there is a writer. A blocking open would wait for
    // one, and the writer is opened by this same thread just below.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(env->OpenStream(fifo, &stream).ok());
    ASSERT_TRUE(stream);
    size_t written = 0;
    ASSERT_TRUE(stream->Write("\x1B@", 2, &written).ok());
    ASSERT_EQ(written, 2u);
    ASSERT_TRUE(stream->Flush().ok());
    char bytes[4];
    // There is room for four bytes though two are expected, so a surplus byte would show in the
    // count.
    EXPECT_EQ(read(reader, bytes, sizeof bytes), 2);

    // Without the guard the write raises SIGPIPE and this test program ends.
    close(reader);
    // The status of Write is not checked, because the lost reader need not be noticed there; the
    // test asks that Flush reports it.
    stream->Write("more", 4, &written);
    const PlatformStatus flushed = stream->Flush();
    EXPECT_EQ(flushed.error, PlatformError::DeviceGone);
    EXPECT_EQ(flushed.systemCode, static_cast<uint32_t>(EPIPE));
    // A guard that merely blocked SIGPIPE would leave it pending, to strike as soon as the signal
    // is unblocked, so the pending set is checked too.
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
    std::unique_ptr<ByteStream> file = Opened(env, dir.Write("capture.prn", ""));
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->NeedsPacing()) << "a regular file";

    testsupport::PseudoTerminal line;
    std::unique_ptr<ByteStream> terminal = Opened(env, line.slavePath());
    ASSERT_TRUE(terminal);
    EXPECT_TRUE(terminal->NeedsPacing()) << "a character device (a pseudo-terminal)";
    std::unique_ptr<ByteStream> null = Opened(env, "/dev/null");
    ASSERT_TRUE(null);
    EXPECT_TRUE(null->NeedsPacing()) << "a character device (/dev/null)";

    const std::string fifo = dir.File("printer.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader has to come before Opened, which gives null for a FIFO nobody reads.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::unique_ptr<ByteStream> pipe = Opened(env, fifo);
    ASSERT_TRUE(pipe);
    EXPECT_TRUE(pipe->NeedsPacing()) << "a FIFO with a reader";
    close(reader);

    int port = 0;
    // Nothing here calls accept: the kernel completes the handshake for a listening socket by
    // itself, so the open below succeeds.
    const int listener = testsupport::LoopbackListener(1, &port);
    ASSERT_GE(listener, 0);
    std::unique_ptr<ByteStream> network = Opened(env, "tcp://127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(network);
    EXPECT_TRUE(network->NeedsPacing()) << "a network printer";
    network.reset();
    close(listener);
}

TEST(PosixEnvTest, ProbeOpensOnlyWhatExists) {
    TempDir dir;
    EXPECT_EQ(Env::Default()->ProbeDevice(dir.File("missing")).error, PlatformError::NotFound);
    // A probe that opened with O_CREAT would leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST(PosixEnvTest, SerialPortIsHeldExclusivelyAlsoForRoot) {
    testsupport::PseudoTerminal pty;
    Env *env = Env::Default();
    std::unique_ptr<SerialPort> port;
    ASSERT_TRUE(env->OpenSerialPort(pty.slavePath(), &port).ok());

    std::unique_ptr<SerialPort> second;
    // TIOCEXCL does not stop a privileged process, so when the tests run as root this refusal has
    // to come from a lock.
    const PlatformStatus busy = env->OpenSerialPort(pty.slavePath(), &second);
    EXPECT_EQ(PlatformError::Busy, busy.error);
    EXPECT_EQ(static_cast<uint32_t>(EBUSY), busy.systemCode);
    EXPECT_FALSE(second);
    EXPECT_EQ(env->ProbeDevice(pty.slavePath()).error, PlatformError::Busy);

    port.reset();
    EXPECT_TRUE(env->ProbeDevice(pty.slavePath()).ok());
    const PlatformStatus missing = env->OpenSerialPort("/dev/no-such-tty", &second);
    EXPECT_EQ(PlatformError::NotFound, missing.error);
    EXPECT_EQ(static_cast<uint32_t>(ENOENT), missing.systemCode);
}

TEST(PosixEnvTest, ReadWholeFileNeedsRoomForATerminatingNul) {
    TempDir dir;
    Env *env = Env::Default();
    char buffer[8];

    // The fill of 'x' shows which bytes the read wrote. Seven characters and the NUL take up the
    // eight bytes exactly, the largest file that fits.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_TRUE(env->ReadWholeFile(dir.Write("seven", "1234567"), buffer, sizeof buffer).ok());
    EXPECT_EQ(0, std::memcmp(buffer, "1234567\0", 8));

    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_TRUE(env->ReadWholeFile(dir.Write("short", "ab"), buffer, sizeof buffer).ok());
    // The whole rest of the buffer is zeroed, not just the byte after the text: two characters,
    // then six NULs.
    EXPECT_EQ(0, std::memcmp(buffer, "ab\0\0\0\0\0\0", 8));

    // Each refusal with its own reason.
    std::memset(buffer, 'x', sizeof buffer);
    // Eight characters would leave no place for the NUL, so the file is refused and not cut to
    // seven.
    EXPECT_EQ(env->ReadWholeFile(dir.Write("eight", "12345678"), buffer, sizeof buffer).error,
              PlatformError::InvalidArgument);
    EXPECT_EQ(env->ReadWholeFile(dir.File("missing"), buffer, sizeof buffer).error, PlatformError::NotFound);
    const PlatformStatus folder = env->ReadWholeFile(dir.path(), buffer, sizeof buffer);
    EXPECT_EQ(folder.error, PlatformError::InvalidArgument);
    EXPECT_EQ(folder.systemCode, static_cast<uint32_t>(EISDIR));
    EXPECT_EQ(env->ReadWholeFile(dir.Write("any", "a"), nullptr, sizeof buffer).error, PlatformError::InvalidArgument);
    EXPECT_EQ(env->ReadWholeFile(dir.Write("any", "a"), buffer, 0).error, PlatformError::InvalidArgument);
    // The buffer was filled once, before the first refusal, so this one comparison covers every
    // refused call that was given it.
    EXPECT_EQ(0, std::memcmp(buffer, "xxxxxxxx", 8)) << "a refused read leaves the buffer alone";
}

TEST(PosixEnvTest, ReadWholeFileRefusesAFifoWithoutWaitingForAWriter) {
    TempDir dir;
    const std::string fifo = dir.File("template.ini");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    char buffer[8];
    // launch::async forces a thread of its own. A deferred call would not start until get(), and a
    // blocking open would then hang the test with no time limit.
    std::future<PlatformStatus> read =
        std::async(std::launch::async, [&] { return Env::Default()->ReadWholeFile(fifo, buffer, sizeof buffer); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the stuck open go, so the test reports instead of hanging.
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        ADD_FAILURE() << "the read waited for a writer";
    }
    // get() also waits for the call to end, which it must do before fifo and buffer, captured by
    // reference, go out of scope.
    EXPECT_EQ(read.get().error, PlatformError::InvalidArgument);
}

TEST(PosixEnvTest, ErrorTextsComeFromTheSystem) {
    EXPECT_EQ("No such file or directory", Env::Default()->ErrorText(ENOENT));
    // A number without a system text gives an empty string, not the "Unknown error" wording that
    // strerror would make up.
    EXPECT_EQ("", Env::Default()->ErrorText(100000));
}

}  // namespace
}  // namespace invoiceprint
