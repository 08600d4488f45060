// The POSIX Env: devices through termios, stdio and TCP sockets, time through the monotonic
// clock, operator messages and progress through the host's hooks or the terminal, numbered
// devices under /dev.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/CupsAddress.h"
#include "platform/Env.h"
#include "platform/SystemDevices.h"
#include "platform/TcpAddress.h"
#include "platform/posix/PosixByteStream.h"
#include "platform/posix/PosixDevice.h"
#include "platform/posix/PosixDeviceDiagnosis.h"
#include "platform/posix/PosixError.h"
#include "platform/posix/PosixHandle.h"
#include "platform/posix/PosixOperatorMessage.h"
#include "platform/posix/PosixPrintQueue.h"
#include "platform/posix/PosixProgressHook.h"
#include "platform/posix/PosixSerialPort.h"
#include "platform/posix/PosixTcpStream.h"

namespace invoiceprint {
namespace {

class PosixEnv : public Env {
public:
    PlatformStatus OpenSerialPort(const std::string &path, std::unique_ptr<SerialPort> *port) override {
        return PosixSerialPort::Open(path, port);
    }

    PlatformStatus ProbeDevice(const std::string &path) override {
        if (IsTcpDevicePath(path)) return PosixTcpStream::Probe(path);
        if (IsCupsDevicePath(path)) {
            std::string reason;
            return CheckCupsQueue(path, &reason);
        }
        // A FIFO is not opened here: a reader whose only writer opens and closes it again sees
        // the end of its input and may stop before the stream is opened. The stream's own
        // write-only open is the test of whether somebody reads it.
        struct stat info;
        if (::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode))
            return ::access(path.c_str(), W_OK) == 0 ? PlatformStatus::Ok() : StatusFromLastError();
        // The write time-out is the serial port's own, kept in user space, so opening the
        // device exclusively is the whole test.
        UniqueFd fd;
        return StatusFromErrno(OpenExclusive(path, O_NONBLOCK, &fd));
    }

    PlatformStatus OpenStream(const std::string &path, std::unique_ptr<ByteStream> *stream) override {
        if (IsTcpDevicePath(path)) return PosixTcpStream::Open(path, stream);
        if (IsCupsDevicePath(path)) {
            std::string reason;
            return OpenCupsQueue(path, &reason, stream);
        }
        return PosixByteStream::Open(path, stream);
    }

    PlatformStatus ReadWholeFile(const std::string &path, char *buffer, size_t size) override {
        const PlatformStatus tooLarge = PlatformStatus::Failed(PlatformError::InvalidArgument, EFBIG);
        if (buffer == nullptr || size == 0) return PlatformStatus::Failed(PlatformError::InvalidArgument);
        // Non-blocking so that a FIFO, which is refused below, cannot hold the open until some
        // writer turns up; a regular file reads the same either way.
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!fd.Valid()) return StatusFromLastError();
        struct stat info;
        if (::fstat(fd.Get(), &info) != 0) return StatusFromLastError();
        if (!S_ISREG(info.st_mode))
            return PlatformStatus::Failed(PlatformError::InvalidArgument, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        if (static_cast<uint64_t>(info.st_size) >= size) return tooLarge;
        std::memset(buffer, 0, size);
        // Read to the end rather than trusting the size: the file may change under us, and
        // the caller needs at least one NUL after the text.
        size_t total = 0;
        while (total < size) {
            ssize_t n = ::read(fd.Get(), buffer + total, size - total);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return StatusFromLastError();
            if (n == 0) break;
            total += static_cast<size_t>(n);
        }
        if (total >= size) {
            std::memset(buffer, 0, size);
            return tooLarge;
        }
        return PlatformStatus::Ok();
    }

    void Pause(uint32_t ms) override {
        timespec until;
        ::clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += ms / 1000;
        until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }

    void OperatorMessage(const char *gbkText, int icon) override { ShowOperatorMessage(gbkText, icon); }

    void ReportProgress(int bytesSent, int bytesTotal) override { CallProgressHook(bytesSent, bytesTotal); }

    std::string ErrorText(uint32_t systemCode) override {
        const char *text = ::strerrordesc_np(static_cast<int>(systemCode));
        return text != nullptr ? text : std::string();
    }

    DeviceDiagnosis DiagnoseDevice(const std::string &name) override { return DiagnosePosixDevice(name); }
};

}  // namespace

std::string NumberedDevicePath(DeviceKind kind, unsigned number) {
    return (kind == DeviceSerial ? "/dev/ttyS" : "/dev/lp") + std::to_string(number - 1);
}

Env *Env::Default() {
    static PosixEnv env;
    return &env;
}

}  // namespace invoiceprint
