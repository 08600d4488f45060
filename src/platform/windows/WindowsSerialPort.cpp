#include "platform/windows/WindowsSerialPort.h"

#include "platform/windows/WindowsDevice.h"
#include "platform/windows/WindowsError.h"
#include "platform/windows/WindowsSerialSettings.h"

namespace invoiceprint {
namespace {

constexpr DWORD kDrainPollMs = 5;

}  // namespace

PlatformStatus WindowsSerialPort::Open(const std::string &path, std::unique_ptr<SerialPort> *port) {
    WindowsHandle handle = OpenExistingUnshared(path);
    if (!handle.Valid()) return StatusFromLastError();
    port->reset(new WindowsSerialPort(std::move(handle)));
    return PlatformStatus::Ok();
}

WindowsSerialPort::~WindowsSerialPort() { DiscardQueuedOutput(PURGE_TXABORT | PURGE_TXCLEAR); }

PlatformStatus WindowsSerialPort::DiscardQueuedOutput(DWORD flags) {
    // Only what still waits is discarded; with nothing queued there is nothing to clear, and a
    // pseudo-terminal's purge would also drop bytes its reader has not yet taken.
    DWORD queued = 0;
    if (PlatformStatus status = QueuedOutput(&queued); !status.ok()) return status;
    if (queued == 0) return PlatformStatus::Ok();
    return ::PurgeComm(handle_.Get(), flags) ? PlatformStatus::Ok() : StatusFromLastError();
}

PlatformStatus WindowsSerialPort::Configure(const SerialLineSettings &settings) {
    DCB current{};
    current.DCBlength = sizeof current;
    if (!::GetCommState(handle_.Get(), &current)) return StatusFromLastError();
    DCB wanted = ApplyCommSettings(current, settings);
    if (!::SetCommState(handle_.Get(), &wanted)) return StatusFromLastError();
    return PlatformStatus::Ok();
}

PlatformStatus WindowsSerialPort::SetTimeouts(const SerialTimeouts &timeouts) {
    COMMTIMEOUTS comm = ToCommTimeouts(timeouts);
    if (!::SetCommTimeouts(handle_.Get(), &comm)) return StatusFromLastError();
    timeouts_ = timeouts;
    return PlatformStatus::Ok();
}

PlatformStatus WindowsSerialPort::Write(const void *data, uint32_t count, uint32_t *written) {
    DWORD done = 0;
    const BOOL ok = ::WriteFile(handle_.Get(), data, count, &done, nullptr);
    *written = done;
    return ok ? PlatformStatus::Ok() : StatusFromLastError();
}

PlatformStatus WindowsSerialPort::QueuedOutput(DWORD *queued) const {
    COMSTAT status{};
    DWORD errors = 0;
    if (!::ClearCommError(handle_.Get(), &errors, &status)) return StatusFromLastError();
    *queued = status.cbOutQue;
    return PlatformStatus::Ok();
}

PlatformStatus WindowsSerialPort::Drain() {
    if (!::FlushFileBuffers(handle_.Get())) return StatusFromLastError();
    // A driver whose FlushFileBuffers returns before the bytes are out (Wine's, on a
    // pseudo-terminal) would let the next PURGE_TXCLEAR throw them away: wait, within the write
    // time-out, until its queue is empty too.
    DWORD queued = 0;
    if (PlatformStatus status = QueuedOutput(&queued); !status.ok()) return status;
    const uint64_t budget = uint64_t{timeouts_.WriteTotalTimeoutMultiplier} * queued + timeouts_.WriteTotalTimeoutConstant;
    const uint64_t deadline = MonotonicMs() + budget;
    while (queued > 0) {
        if (budget != 0 && MonotonicMs() >= deadline) return StatusFromWin32(ERROR_TIMEOUT);
        ::Sleep(kDrainPollMs);
        if (PlatformStatus status = QueuedOutput(&queued); !status.ok()) return status;
    }
    return PlatformStatus::Ok();
}

PlatformStatus WindowsSerialPort::Read(void *data, uint32_t count, uint32_t timeoutMs, uint32_t *got) {
    *got = 0;
    if (count == 0) return PlatformStatus::Ok();
    // MAXDWORD, MAXDWORD, constant: the read returns at once with the bytes already there, else
    // with the first that comes within the constant, else empty. A zero bound asks only what is
    // there: MAXDWORD, 0, 0.
    COMMTIMEOUTS reading = ToCommTimeouts(timeouts_);
    reading.ReadIntervalTimeout = MAXDWORD;
    reading.ReadTotalTimeoutMultiplier = timeoutMs == 0 ? 0 : MAXDWORD;
    reading.ReadTotalTimeoutConstant = timeoutMs == MAXDWORD ? MAXDWORD - 1 : timeoutMs;
    if (!::SetCommTimeouts(handle_.Get(), &reading)) return StatusFromLastError();
    DWORD n = 0;
    const BOOL ok = ::ReadFile(handle_.Get(), data, count, &n, nullptr);
    const PlatformStatus status = ok ? PlatformStatus::Ok() : StatusFromLastError();
    COMMTIMEOUTS writing = ToCommTimeouts(timeouts_);
    const bool restored = ::SetCommTimeouts(handle_.Get(), &writing) != FALSE;
    if (!status.ok()) return status;
    if (!restored) return StatusFromLastError();
    *got = n;
    return n > 0 ? PlatformStatus::Ok() : PlatformStatus::Failed(PlatformError::TimedOut);
}

PlatformStatus WindowsSerialPort::ClearReceiveBuffer() {
    return ::PurgeComm(handle_.Get(), PURGE_RXCLEAR) ? PlatformStatus::Ok() : StatusFromLastError();
}

PlatformStatus WindowsSerialPort::ClearTransmitBuffer() { return DiscardQueuedOutput(PURGE_TXCLEAR); }

}  // namespace invoiceprint
