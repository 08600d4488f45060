// The Win32 serial port behind Env::OpenSerialPort: a comm handle opened unshared, set up with
// GetCommState / SetCommState and SetCommTimeouts, written synchronously.
#ifndef INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSSERIALPORT_H
#define INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSSERIALPORT_H

#include <memory>
#include <string>

#include "platform/Env.h"
#include "platform/windows/WindowsHandle.h"

namespace invoiceprint {

class WindowsSerialPort : public SerialPort {
public:
    // Success and *port, or NotFound for a missing port, Busy when someone else holds it.
    static PlatformStatus Open(const std::string &path, std::unique_ptr<SerialPort> *port);
    // Discards unsent output (when the driver holds any), so the close never waits on a stalled
    // line, and closes the port.
    ~WindowsSerialPort() override;

    PlatformStatus Configure(const SerialLineSettings &settings) override;
    PlatformStatus SetTimeouts(const SerialTimeouts &timeouts) override;
    // One synchronous WriteFile; the count is short when the write time-out passed.
    PlatformStatus Write(const void *data, uint32_t count, uint32_t *written) override;
    // FlushFileBuffers, then until the driver's output queue is empty, within the write
    // time-out (TimedOut when it passes, as on a line held off by flow control).
    PlatformStatus Drain() override;
    PlatformStatus ClearReceiveBuffer() override;   // PurgeComm(PURGE_RXCLEAR)
    // PurgeComm(PURGE_TXCLEAR) when the driver's output queue holds anything.
    PlatformStatus ClearTransmitBuffer() override;
    // One ReadFile under read time-outs of its own (what has arrived at once, else the first byte
    // within timeoutMs), the port's time-outs set back after it.
    PlatformStatus Read(void *data, uint32_t count, uint32_t timeoutMs, uint32_t *got) override;

private:
    explicit WindowsSerialPort(WindowsHandle handle) : handle_(std::move(handle)) {}
    // The driver's count of bytes not yet sent (ClearCommError).
    PlatformStatus QueuedOutput(DWORD *queued) const;
    // PurgeComm(flags) when the driver's output queue holds anything.
    PlatformStatus DiscardQueuedOutput(DWORD flags);

    WindowsHandle handle_;
    SerialTimeouts timeouts_{};
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSSERIALPORT_H
