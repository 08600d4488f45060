#include "platform/posix/PosixByteStream.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/PosixDevice.h"
#include "platform/posix/PosixError.h"
#include "platform/posix/PosixHandle.h"

namespace invoiceprint {
namespace {

// A FIFO opened for reading and writing has a reader, this process, so every byte would vanish
// into it unseen when nobody else reads. Opened for writing only, without blocking, the open
// fails (ENXIO) unless a real reader is there, as the open of a printer that is not there fails.
// Afterwards the descriptor blocks again, as every other stream device does.
int OpenFifoForWriting(const std::string &path, UniqueFd *out) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.Valid()) return errno;
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
    struct stat info;
    if (::fstat(fd.Get(), &info) != 0 || !S_ISFIFO(info.st_mode)) return EAGAIN;  // replaced under us
    *out = std::move(fd);
    return 0;
}

// Writing to a FIFO whose reader has gone raises SIGPIPE, which would end the host's whole
// process. While this lives the signal is blocked on the calling thread; one raised meanwhile is
// taken off again before the old mask returns, so the write fails with EPIPE instead.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        blocked_ = pthread_sigmask(SIG_BLOCK, &pipe, &old_) == 0;
    }
    ~SigpipeBlock() {
        if (!blocked_) return;
        sigset_t pending;
        sigpending(&pending);
        if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec zero = {0, 0};
            const int saved = errno;
            while (sigtimedwait(&pipe, nullptr, &zero) < 0 && errno == EINTR) {
            }
            errno = saved;
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock &) = delete;
    SigpipeBlock &operator=(const SigpipeBlock &) = delete;

private:
    sigset_t old_;
    bool wasPending_ = false;
    bool blocked_ = false;
};

}  // namespace

PlatformStatus PosixByteStream::Open(const std::string &path, std::unique_ptr<ByteStream> *stream) {
    // Truncating only once the lock is ours keeps a second opener from emptying a capture that
    // another holder is still writing.
    UniqueFd fd;
    struct stat before;
    const bool fifo = ::stat(path.c_str(), &before) == 0 && S_ISFIFO(before.st_mode);
    if (fifo) {
        int error = OpenFifoForWriting(path, &fd);
        if (error == 0) error = LockExclusive(fd);
        if (error != 0) return StatusFromErrno(error);
    } else if (const int error = OpenExclusive(path, O_CREAT, &fd); error != 0) {
        return StatusFromErrno(error);
    }
    struct stat info;
    if (::fstat(fd.Get(), &info) != 0) return StatusFromLastError();
    // A path that became a FIFO between the look and the open has this process as its reader.
    if (S_ISFIFO(info.st_mode) && !fifo) return StatusFromErrno(EAGAIN);
    if (S_ISREG(info.st_mode) && ::ftruncate(fd.Get(), 0) != 0) return StatusFromLastError();
    FILE *file = ::fdopen(fd.Get(), fifo ? "wb" : "w+b");
    if (file == nullptr) return StatusFromLastError();
    fd.Release();
    stream->reset(new PosixByteStream(file, S_ISCHR(info.st_mode), !S_ISREG(info.st_mode)));
    return PlatformStatus::Ok();
}

PosixByteStream::~PosixByteStream() {
    SigpipeBlock block;
    std::fclose(file_);
}

PlatformStatus PosixByteStream::Write(const void *data, size_t count, size_t *written) {
    *written = 0;
    if (count == 0) return PlatformStatus::Ok();
    SigpipeBlock block;
    errno = 0;
    *written = std::fwrite(data, 1, count, file_);
    if (*written == count) return PlatformStatus::Ok();
    // stdio leaves the write's errno; a short write without one is the device refusing more.
    return StatusFromErrno(errno != 0 ? errno : EIO);
}

PlatformStatus PosixByteStream::Flush() {
    SigpipeBlock block;
    return std::fflush(file_) == 0 ? PlatformStatus::Ok() : StatusFromLastError();
}

PlatformStatus PosixByteStream::Read(void *data, size_t count, uint32_t timeoutMs, size_t *got) {
    *got = 0;
    if (!readable_) return PlatformStatus::Failed(PlatformError::Unsupported);
    // Beside stdio's buffer, which only ever holds what is being written.
    return ReadWithin(::fileno(file_), data, count, timeoutMs, got);
}

}  // namespace invoiceprint
