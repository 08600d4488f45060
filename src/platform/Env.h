// The platform seam: every operating-system service the engine uses, and nothing else.
//
// Env::Default() is the implementation for the system the library is built for. EnvWrapper passes
// every call to another Env, so an environment that changes one service (the tests' recording
// environment, which records pauses and operator messages instead of sleeping and showing them)
// overrides only that call and still reaches real pseudo-terminals and files for the rest. No code
// outside src/platform/ includes a system header for devices, files, time or terminals.
//
// Error codes are the system's (errno values on POSIX); 0 means success.
#ifndef INVOICEPRINT_PLATFORM_ENV_H
#define INVOICEPRINT_PLATFORM_ENV_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace invoiceprint {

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
    // Applies the line settings over the port's current ones. 0 or an error code.
    virtual uint32_t Configure(const SerialLineSettings &settings) = 0;
    virtual uint32_t SetTimeouts(const SerialTimeouts &timeouts) = 0;
    // Writes within the write time-out; *written may be short when the time-out passes, which is
    // not an error. 0 or an error code (EIO when the device vanished).
    virtual uint32_t Write(const void *data, uint32_t count, uint32_t *written) = 0;
    // Waits, bounded by the write time-out, until the driver has sent what it holds.
    virtual uint32_t Drain() = 0;
    virtual uint32_t ClearReceiveBuffer() = 0;
    virtual uint32_t ClearTransmitBuffer() = 0;
};

// An open byte stream ("w+b"), held exclusively; destroying it closes it.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Bytes written (short on failure).
    virtual size_t Write(const void *data, size_t count) = 0;
    // true when everything written has reached the device.
    virtual bool Flush() = 0;
};

class Env {
public:
    virtual ~Env() = default;

    // The POSIX implementation; lives for the whole process.
    static Env *Default();

    // Opens an existing serial device for reading and writing, exclusively. 0 and *port, or an
    // error code (ENOENT for a missing device, EBUSY when another holder has it).
    virtual uint32_t OpenSerialPort(const std::string &path, std::unique_ptr<SerialPort> *port) = 0;
    // Opens an existing device exclusively, sets a 5000 ms write time-out where the device has
    // one, and closes it again. true when all of that worked.
    virtual bool ProbeDevice(const std::string &path) = 0;
    // Opens a path for writing without newline translation, creating or truncating it, held
    // exclusively. nullptr on failure.
    virtual std::unique_ptr<ByteStream> OpenStream(const std::string &path) = 0;
    // Reads a whole file into buffer: 0 when it cannot be opened or read, is no regular file or
    // is size bytes or longer; else zero-fills size bytes, reads the file into them and returns 1.
    virtual int ReadWholeFile(const std::string &path, char *buffer, size_t size) = 0;
    // Sleeps the calling thread at least ms milliseconds.
    virtual void Pause(uint32_t ms) = 0;
    // Shows the operator a modal message (GBK text; icon 1 stop, 0 none) and returns once it
    // has been acknowledged.
    virtual void OperatorMessage(const char *gbkText, int icon) = 0;
    // The system's message for an error code; empty when it has none.
    virtual std::string ErrorText(uint32_t code) = 0;
};

// An Env that forwards every call to another one. Subclass it and override what differs.
class EnvWrapper : public Env {
public:
    // target is borrowed and must outlive the wrapper.
    explicit EnvWrapper(Env *target) : target_(target) {}
    Env *target() const { return target_; }

    uint32_t OpenSerialPort(const std::string &path, std::unique_ptr<SerialPort> *port) override {
        return target_->OpenSerialPort(path, port);
    }
    bool ProbeDevice(const std::string &path) override { return target_->ProbeDevice(path); }
    std::unique_ptr<ByteStream> OpenStream(const std::string &path) override { return target_->OpenStream(path); }
    int ReadWholeFile(const std::string &path, char *buffer, size_t size) override {
        return target_->ReadWholeFile(path, buffer, size);
    }
    void Pause(uint32_t ms) override { target_->Pause(ms); }
    void OperatorMessage(const char *gbkText, int icon) override { target_->OperatorMessage(gbkText, icon); }
    std::string ErrorText(uint32_t code) override { return target_->ErrorText(code); }

private:
    Env *target_;
};

// Maps a host device name to the path of the device: "COM<n>" / "COM<n>:" -> /dev/ttyS<n-1>,
// "COM:<path>" -> <path>, "LPT<n>" / "LPT<n>:" -> /dev/lp<n-1>, "LPT:<path>" -> <path>. Anything
// else gives false.
bool MapDeviceName(const std::string &name, std::string *path);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_ENV_H
