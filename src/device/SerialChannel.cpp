/*
 * Wraps one owned SerialPort and turns the status codes of its calls into exceptions. Operations
 * reach the port through OpenPort, which raises on a closed channel, and pass the result to Check,
 * which raises on any nonzero code.
 */
#include "device/SerialChannel.h"

#include <cerrno>

#include "device/SerialException.h"

namespace invoiceprint {

CSerialChannel::CSerialChannel(Env *env) : env_(env != nullptr ? env : Env::Default()) {}

CSerialChannel::~CSerialChannel() { Close(); }

void CSerialChannel::Open(const std::string &portName, uint32_t baudRate, SerialParity parity, uint8_t dataBits,
                          SerialStopBits stopBits, SerialFlowControl flowControl) {
    // Closing comes before the name is mapped, so even a name that maps to nothing costs the
    // caller the port it had open.
    Close();
    std::string path;
    if (!MapDeviceName(portName, &path)) ThrowSerialError(ENOENT);
    std::unique_ptr<SerialPort> port;
    Check(env_->OpenSerialPort(path, &port));
    // Ownership moves only after the open succeeded, but before Configure, which is why refused
    // settings leave the channel open.
    port_ = std::move(port);
    SerialLineSettings settings{baudRate, parity, dataBits, stopBits, flowControl};
    Check(port_->Configure(settings));
}

void CSerialChannel::Close() { port_.reset(); }

void CSerialChannel::SetTimeouts(const SerialTimeouts &timeouts) { Check(OpenPort().SetTimeouts(timeouts)); }

uint32_t CSerialChannel::Write(const void *data, uint32_t count) {
    // Fetched before the count test, so a write of 0 bytes on a closed channel still raises.
    SerialPort &port = OpenPort();
    if (count == 0) return 0;
    if (data == nullptr) ThrowSerialError(EFAULT);
    uint32_t written = 0;
    Check(port.Write(data, count, &written));
    return written;
}

void CSerialChannel::Flush() { Check(OpenPort().Drain()); }

void CSerialChannel::ClearReceiveBuffer() { Check(OpenPort().ClearReceiveBuffer()); }

void CSerialChannel::ClearTransmitBuffer() { Check(OpenPort().ClearTransmitBuffer()); }

void CSerialChannel::ThrowSerialError(uint32_t code) const {
    if (code == 0) code = static_cast<uint32_t>(errno);
    throw CVarnelSerialException(code, env_);
}

SerialPort &CSerialChannel::OpenPort() const {
    if (!port_) ThrowSerialError(EBADF);
    return *port_;
}

void CSerialChannel::Check(uint32_t code) const {
    if (code != 0) ThrowSerialError(code);
}

}  // namespace invoiceprint
