// The serial channel: the seam's serial port, with the closed state the engine relies on.
#include "engine/SerialChannel.h"

namespace invoiceprint {
namespace {

// Shared by the operations that need a port, so a closed channel gives the same answer whichever
// is called.
const PlatformStatus kNotOpen = PlatformStatus::Failed(PlatformError::NotOpen);

}  // namespace

CSerialChannel::CSerialChannel(Env *env) : env_(env != nullptr ? env : Env::Default()) {}

CSerialChannel::~CSerialChannel() { Close(); }

PlatformStatus CSerialChannel::Open(const std::string &path, uint32_t baudRate, SerialParity parity,
                                    uint8_t dataBits, SerialStopBits stopBits, SerialFlowControl flowControl) {
    // The old port is released before anything else is checked. As ports are opened exclusively,
    // reopening the same path could otherwise be refused by our own handle.
    Close();
    if (path.empty()) return PlatformStatus::Failed(PlatformError::NotFound);
    std::unique_ptr<SerialPort> port;
    const PlatformStatus opened = env_->OpenSerialPort(path, &port);
    if (!opened.ok()) return opened;
    // The port is stored before it is configured, so after refused settings IsOpen() is true
    // although Open failed. A caller that does not want such a port must call Close.
    port_ = std::move(port);
    const SerialLineSettings settings{baudRate, parity, dataBits, stopBits, flowControl};
    return port_->Configure(settings);
}

void CSerialChannel::Close() { port_.reset(); }

PlatformStatus CSerialChannel::SetTimeouts(const SerialTimeouts &timeouts) {
    return port_ ? port_->SetTimeouts(timeouts) : kNotOpen;
}

PlatformStatus CSerialChannel::Write(const void *data, uint32_t count, uint32_t *written) {
    *written = 0;
    // The order of the tests matters: a closed channel is reported even for an empty write, and an
    // empty write succeeds before data is looked at, so data may be null when count is 0.
    if (!port_) return kNotOpen;
    if (count == 0) return PlatformStatus::Ok();
    if (data == nullptr) return PlatformStatus::Failed(PlatformError::InvalidArgument);
    return port_->Write(data, count, written);
}

PlatformStatus CSerialChannel::Flush() { return port_ ? port_->Drain() : kNotOpen; }

PlatformStatus CSerialChannel::ClearReceiveBuffer() { return port_ ? port_->ClearReceiveBuffer() : kNotOpen; }

PlatformStatus CSerialChannel::Read(void *data, uint32_t count, uint32_t timeoutMs, uint32_t *got) {
    *got = 0;
    // *got is already 0 on this and the next early return, so a caller may read it whatever the
    // status; got itself must not be null.
    if (!port_) return kNotOpen;
    // A read of nothing still goes to the port: it says whether the port reads at all.
    if (data == nullptr && count > 0) return PlatformStatus::Failed(PlatformError::InvalidArgument);
    return port_->Read(data, count, timeoutMs, got);
}

PlatformStatus CSerialChannel::ClearTransmitBuffer() { return port_ ? port_->ClearTransmitBuffer() : kNotOpen; }

}  // namespace invoiceprint
