// The platform seam: every operating-system service the engine uses, and nothing else.
//
// Env::Default() is the implementation for the system the library is built for. EnvWrapper passes
// every call to another Env, so an environment that changes one service (the tests' recording
// environment, which records pauses and operator messages instead of sleeping and showing them)
// overrides only that call and still reaches real pseudo-terminals and files for the rest. No code
// outside src/platform/ includes a system header for devices, files, time or terminals.
//
// The seam's shape, for every back end (the POSIX one in posix/, others beside it):
//   - a host's device name is resolved once, here (ResolveDeviceName), to a kind and a system path;
//   - failures come back as the seam's own PlatformStatus: a PlatformError the engine can act on,
//     with the system's own number kept only for its text (Env::ErrorText);
//   - EnvWrapper forwards every call, so an environment overrides only what it changes;
//   - the export attribute of the library's one export comes from platform/Export.h;
//   - a back end supplies Env::Default(), NumberedDevicePath (SystemDevices.h) and its ports and
//     streams, and nothing else of the library includes a system header or sees a system error
//     number.
#ifndef INVOICEPRINT_PLATFORM_ENV_H
#define INVOICEPRINT_PLATFORM_ENV_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace invoiceprint {

// The seam's own error codes. A back end maps its system's failures onto them.
enum class PlatformError : uint8_t {
    None = 0,
    NotFound,         // no such device or file
    Busy,             // another holder has the device
    DeviceGone,       // the device failed or vanished while in use (an I/O error)
    NotOpen,          // the call needs an open device
    InvalidArgument,  // settings or arguments the device or the system cannot take
    TimedOut,         // a bounded wait ran out
    Unsupported,      // the device or its back end cannot do this (a read from a file or a cable
                      // that only carries bytes out)
    Other,            // anything else the system refused
};

// What a call of the seam came to: success, or the seam's code with the system's number behind
// it (0 when there is none; only Env::ErrorText reads it).
struct PlatformStatus {
    PlatformError error = PlatformError::None;
    uint32_t systemCode = 0;

    bool ok() const { return error == PlatformError::None; }
    static PlatformStatus Ok() { return {}; }
    static PlatformStatus Failed(PlatformError error, uint32_t systemCode = 0) { return {error, systemCode}; }
};

// Line-setting codes as the serial channel receives them.
enum SerialParity : int { ParityEven = 0, ParityMark = 1, ParityNone = 2, ParityOdd = 3, ParitySpace = 4 };
enum SerialStopBits : int { StopBitsOne = 0, StopBitsOneAndHalf = 1, StopBitsTwo = 2 };
enum SerialFlowControl : int {
    FlowNone = 0,
    FlowCtsRts = 1,
    FlowCtsDtr = 2,
    FlowDsrRts = 3,
    FlowDsrDtr = 4,
    FlowXonXoff = 5
};

struct SerialLineSettings {
    uint32_t baudRate;
    int parity;       // SerialParity; another value keeps the port's parity
    uint8_t dataBits;
    int stopBits;     // SerialStopBits; another value keeps the port's stop bits
    int flowControl;  // SerialFlowControl; another value keeps the port's flow control
};

// Milliseconds. A write may take at most multiplier x bytes + constant.
struct SerialTimeouts {
    uint32_t ReadIntervalTimeout;
    uint32_t ReadTotalTimeoutMultiplier;
    uint32_t ReadTotalTimeoutConstant;
    uint32_t WriteTotalTimeoutMultiplier;
    uint32_t WriteTotalTimeoutConstant;
};

// An open serial port, held exclusively; destroying it discards unsent output and closes it.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Applies the line settings over the port's current ones (InvalidArgument for settings the
    // port cannot take).
    virtual PlatformStatus Configure(const SerialLineSettings &settings) = 0;
    virtual PlatformStatus SetTimeouts(const SerialTimeouts &timeouts) = 0;
    // Writes within the write time-out; *written may be short when the time-out passes, which is
    // not an error. DeviceGone when the device vanished.
    virtual PlatformStatus Write(const void *data, uint32_t count, uint32_t *written) = 0;
    // Waits, bounded by the write time-out, until the driver has sent what it holds.
    virtual PlatformStatus Drain() = 0;
    virtual PlatformStatus ClearReceiveBuffer() = 0;
    virtual PlatformStatus ClearTransmitBuffer() = 0;
    // Reads what the printer sent back, waiting at most timeoutMs for the first byte: success with
    // *got (1..count) bytes, TimedOut with *got 0 when nothing came within the bound, DeviceGone
    // when the device vanished, Unsupported where the back end has no read (the default). A count
    // of 0 waits for nothing and tells only whether the port reads: success or Unsupported.
    virtual PlatformStatus Read(void *data, uint32_t count, uint32_t timeoutMs, uint32_t *got) {
        (void)data;
        (void)count;
        (void)timeoutMs;
        *got = 0;
        return PlatformStatus::Failed(PlatformError::Unsupported);
    }
};

// Why a device does not open, in words a person acts on.
struct DeviceDiagnosis {
    bool opens = false;  // the device opened (and its lock was free) when it was looked at
    std::string reason;  // when it does not: one line, UTF-8, starting with the cause
    std::string note;    // when it opens but was not opened to find out (a FIFO's reader)
    bool busy = false;   // another opener holds it (which may be this process itself)
};

// An open byte stream ("w+b"), held exclusively; destroying it closes it.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Writes count bytes: success with *written == count, else the failure with *written the
    // bytes that went before it (DeviceGone for a device that vanished or a connection the printer
    // reset, TimedOut when a network printer did not take them all within its bound).
    virtual PlatformStatus Write(const void *data, size_t count, size_t *written) = 0;
    // Success when everything written has reached the device.
    virtual PlatformStatus Flush() = 0;
    // Ends the print job that the writes since the last EndJob belong to: success when the device
    // took it. A stream without jobs of its own has nothing to end and succeeds; the Windows
    // spooler ends its document here and waits for the spooler's verdict.
    virtual PlatformStatus EndJob() { return PlatformStatus::Ok(); }
    // Reads what the printer sent back, as SerialPort::Read: success with *got (1..count) bytes,
    // TimedOut when nothing came within timeoutMs, DeviceGone when the printer closed the way back
    // or vanished, Unsupported for a device with no way back (a file, a FIFO; the default). A
    // count of 0 tells only whether the stream reads at all.
    virtual PlatformStatus Read(void *data, size_t count, uint32_t timeoutMs, size_t *got) {
        (void)data;
        (void)count;
        (void)timeoutMs;
        *got = 0;
        return PlatformStatus::Failed(PlatformError::Unsupported);
    }
    // Before each job of the library, ahead of anything it asks or sends: a stream whose
    // connection failed in an earlier job (a network printer that reset it, went away or stopped
    // taking bytes) drops it and connects afresh, so one bad moment does not fail every later job
    // of the open device. Success when the stream can take the job; the connect's failure else.
    // A stream without a connection of its own answers success.
    virtual PlatformStatus Reconnect() { return PlatformStatus::Ok(); }
    // Where a print job of the library begins, for a device that takes its bytes job by job (a
    // print queue): title (ASCII) says what the job is. A refusal fails the job before any of it
    // is sent. A stream without jobs of its own answers success.
    virtual PlatformStatus BeginJob(const std::string &title) {
        (void)title;
        return PlatformStatus::Ok();
    }
    // The device's own words (UTF-8) for its last failure; empty when it has none to add.
    virtual std::string FailureText() const { return std::string(); }
    // true for a device whose EndJob succeeds only once the printer has the job (a print queue
    // that waits until its server reports the job completed): its verdict is the confirmation, and
    // the printer behind it is not asked questions of its own.
    virtual bool ConfirmsJobs() const { return false; }
    // true for a device that can overflow when bytes come faster than a printer takes them (a
    // printer's port, a network printer, a print queue, a FIFO another program reads): the engine
    // trickles a page to it in chunks with a pause after each. false for a regular file, which
    // takes a job at once. A stream that cannot tell says true.
    virtual bool NeedsPacing() const { return true; }
};

class Env {
public:
    virtual ~Env() = default;

    // The back end of the system the library is built for (posix/PosixEnv.cpp on POSIX); lives
    // for the whole process.
    static Env *Default();

    // Opens an existing serial device for reading and writing, exclusively: success and *port,
    // or NotFound for a missing device, Busy when another holder has it, another error else.
    virtual PlatformStatus OpenSerialPort(const std::string &path, std::unique_ptr<SerialPort> *port) = 0;
    // Opens an existing device exclusively, sets a 5000 ms write time-out where the device has
    // one, and closes it again: success when all of that worked, else why not (NotFound, Busy,
    // another error).
    virtual PlatformStatus ProbeDevice(const std::string &path) = 0;
    // Opens a path for writing without newline translation, creating or truncating it, held
    // exclusively: success and *stream, or why not (*stream left empty).
    virtual PlatformStatus OpenStream(const std::string &path, std::unique_ptr<ByteStream> *stream) = 0;
    // Reads a whole file into buffer: a failure when it cannot be opened or read (NotFound, ...),
    // is no regular file or is size bytes or longer (InvalidArgument), or buffer is null or size 0
    // (InvalidArgument); else zero-fills size bytes, reads the file into them and succeeds.
    virtual PlatformStatus ReadWholeFile(const std::string &path, char *buffer, size_t size) = 0;
    // Sleeps the calling thread at least ms milliseconds.
    virtual void Pause(uint32_t ms) = 0;
    // Shows the operator a modal message (GBK text; icon 1 stop, 0 none) and returns once it
    // has been acknowledged.
    virtual void OperatorMessage(const char *gbkText, int icon) = 0;
    // Tells the host how far the page send has come, bytesSent of bytesTotal after each chunk,
    // through its optional progress hook; nothing happens when it has none.
    virtual void ReportProgress(int bytesSent, int bytesTotal) = 0;
    // The system's message for the system code of a status; empty when it has none.
    virtual std::string ErrorText(uint32_t systemCode) = 0;
    // Why the device of a host's device name does not open, found the way the back end opens it
    // but without changing anything on it: nothing is created, truncated or written, and what is
    // opened is closed again at once. A network printer's failure just seen on this thread is
    // taken as it was, so a connect that timed out is not waited for twice. Meant for after a
    // failed open; called before one it says whether the open would succeed.
    virtual DeviceDiagnosis DiagnoseDevice(const std::string &name) = 0;
};

// An Env that forwards every call to another one. Subclass it and override what differs.
class EnvWrapper : public Env {
public:
    // target is borrowed and must outlive the wrapper.
    explicit EnvWrapper(Env *target) : target_(target) {}
    Env *target() const { return target_; }

    PlatformStatus OpenSerialPort(const std::string &path, std::unique_ptr<SerialPort> *port) override {
        return target_->OpenSerialPort(path, port);
    }
    PlatformStatus ProbeDevice(const std::string &path) override { return target_->ProbeDevice(path); }
    PlatformStatus OpenStream(const std::string &path, std::unique_ptr<ByteStream> *stream) override {
        return target_->OpenStream(path, stream);
    }
    PlatformStatus ReadWholeFile(const std::string &path, char *buffer, size_t size) override {
        return target_->ReadWholeFile(path, buffer, size);
    }
    void Pause(uint32_t ms) override { target_->Pause(ms); }
    void OperatorMessage(const char *gbkText, int icon) override { target_->OperatorMessage(gbkText, icon); }
    void ReportProgress(int bytesSent, int bytesTotal) override {
        target_->ReportProgress(bytesSent, bytesTotal);
    }
    std::string ErrorText(uint32_t systemCode) override { return target_->ErrorText(systemCode); }
    DeviceDiagnosis DiagnoseDevice(const std::string &name) override { return target_->DiagnoseDevice(name); }

private:
    Env *target_;
};

// A host's device name resolved: the kind of device and the system path it opens.
enum DeviceKind : int32_t { DeviceNone = 0, DeviceSerial = 1, DeviceStream = 2 };
struct ResolvedDevice {
    DeviceKind kind = DeviceNone;
    std::string path;
};

// Resolves a host's device name, byte-exact and case-sensitive: "COM<n>" / "COM<n>:" (n = 1, 2,
// ...) and "COM:<path>" name a serial port, "LPT<n>" / "LPT<n>:" and "LPT:<path>" a byte stream;
// <path> stands as given, a numbered port maps to the system's n-th device of the kind. kind is
// DeviceSerial or DeviceStream by the prefix alone; path is empty when the rest of the name maps to
// nothing (and the open must fail). Any other prefix gives DeviceNone. A stream path
// "tcp://HOST[:PORT]" (from "LPT:tcp://...") names a network printer, which ProbeDevice and
// OpenStream reach over TCP; on Windows "spool:PRINTER NAME" (from "LPT:spool:...") names a
// printer of the system's print spooler.
ResolvedDevice ResolveDeviceName(const std::string &name);

// What is wrong with a host's device name itself, the same on every system: empty when it
// resolves to a device path, else the reason ("not a device name: ...", "no device name").
std::string DeviceNameProblem(const std::string &name);

// How a reason names the device: the path as the host wrote it after "COM:" or "LPT:", else the
// system path with the host's name beside it ("/dev/ttyS0 (COM1)").
std::string ShownDevicePath(const std::string &name, const std::string &path);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_ENV_H
