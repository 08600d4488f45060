// CSerialChannel: one serial port for the engine. Opens a port by device name with line settings,
// sets time-outs, writes, drains, clears the driver's buffers and closes. Nothing is ever read.
//
// Every refusal by the system raises CVarnelSerialException with the system's error code; so does
// any operation but Close and IsOpen on a closed channel (EBADF). A write that runs out of time
// is no refusal: it returns the short count. Single-threaded.
#ifndef INVOICEPRINT_DEVICE_SERIALCHANNEL_H
#define INVOICEPRINT_DEVICE_SERIALCHANNEL_H

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Env.h"

namespace invoiceprint {

class CSerialChannel {
public:
    // A closed channel. env is borrowed and must outlive the channel; null means Env::Default().
    explicit CSerialChannel(Env *env = nullptr);
    virtual ~CSerialChannel();  // closes the port
    CSerialChannel(const CSerialChannel &) = delete;
    CSerialChannel &operator=(const CSerialChannel &) = delete;

    // Closes the port if open, then opens the device that portName maps to (see MapDeviceName;
    // a name that maps to nothing raises ENOENT) exclusively and applies the line settings. A
    // refused open leaves the channel closed; refused settings leave it open.
    void Open(const std::string &portName, uint32_t baudRate, SerialParity parity, uint8_t dataBits,
              SerialStopBits stopBits, SerialFlowControl flowControl);
    // Never raises; does nothing when closed.
    void Close();
    bool IsOpen() const { return port_ != nullptr; }
    void SetTimeouts(const SerialTimeouts &timeouts);
    // Bytes written: count, or fewer when the write time-out (multiplier x count + constant ms)
    // passed first.
    uint32_t Write(const void *data, uint32_t count);
    // Waits, within the write time-out, until the driver has sent everything it holds.
    void Flush();
    void ClearReceiveBuffer();
    void ClearTransmitBuffer();

    // Raises CVarnelSerialException with code, or with the thread's last system error (errno)
    // when code is 0.
    [[noreturn]] void ThrowSerialError(uint32_t code) const;

private:
    SerialPort &OpenPort() const;
    void Check(uint32_t code) const;

    Env *env_;
    std::unique_ptr<SerialPort> port_;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DEVICE_SERIALCHANNEL_H
