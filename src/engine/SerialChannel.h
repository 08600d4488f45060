// CSerialChannel: one serial port for the engine. Opens a port by its system path with line
// settings, sets time-outs, writes, drains, clears the driver's buffers and closes; reads only
// the printer's answers to a status request.
//
// Every operation but Close and IsOpen returns the seam's status: a refusal by the system with
// its code, NotOpen on a closed channel. A write that runs out of time is no refusal: it succeeds
// with the short count. Nothing throws. Used by one engine, under its object's operation lock.
#ifndef INVOICEPRINT_ENGINE_SERIALCHANNEL_H
#define INVOICEPRINT_ENGINE_SERIALCHANNEL_H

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

    // Closes the port if open, then opens the device at path (as ResolveDeviceName gives it; an
    // empty path is NotFound) exclusively and applies the line settings. A refused open leaves
    // the channel closed; refused settings leave it open.
    PlatformStatus Open(const std::string &path, uint32_t baudRate, SerialParity parity, uint8_t dataBits,
                        SerialStopBits stopBits, SerialFlowControl flowControl);
    // Does nothing when closed.
    void Close();
    bool IsOpen() const { return port_ != nullptr; }
    PlatformStatus SetTimeouts(const SerialTimeouts &timeouts);
    // Sets *written to the bytes written: count, or fewer when the write time-out (multiplier x
    // count + constant ms) passed first.
    PlatformStatus Write(const void *data, uint32_t count, uint32_t *written);
    // Waits, within the write time-out, until the driver has sent everything it holds.
    PlatformStatus Flush();
    PlatformStatus ClearReceiveBuffer();
    PlatformStatus ClearTransmitBuffer();
    // What the printer sent back, waiting at most timeoutMs (SerialPort::Read; a count of 0 asks
    // only whether the port reads at all).
    PlatformStatus Read(void *data, uint32_t count, uint32_t timeoutMs, uint32_t *got);

private:
    Env *env_;
    std::unique_ptr<SerialPort> port_;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_ENGINE_SERIALCHANNEL_H
