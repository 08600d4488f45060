// The Windows Env: devices through the Win32 file and communications functions, Winsock and the
// print spooler, time through
// Sleep, operator messages through the host's hook or a message box, error texts through
// FormatMessageA.
#include <winsock2.h>
#include <windows.h>

#include <cstring>

#include "platform/Env.h"
#include "platform/SystemDevices.h"
#include "platform/TcpAddress.h"
#include "platform/windows/WindowsByteStream.h"
#include "platform/windows/WindowsDevice.h"
#include "platform/windows/WindowsDeviceDiagnosis.h"
#include "platform/windows/WindowsError.h"
#include "platform/windows/WindowsHandle.h"
#include "platform/windows/WindowsOperatorMessage.h"
#include "platform/windows/WindowsPrintQueue.h"
#include "platform/windows/WindowsProgressHook.h"
#include "platform/windows/WindowsSerialPort.h"
#include "platform/windows/WindowsSerialSettings.h"
#include "platform/windows/WindowsTcpStream.h"

namespace invoiceprint {
namespace {

// Neutral language, the system's default: the operator reads the system's own language.
constexpr DWORD kSystemDefaultLanguage = 0x800;

class WindowsEnv : public Env {
public:
    PlatformStatus OpenSerialPort(const std::string &path, std::unique_ptr<SerialPort> *port) override {
        return WindowsSerialPort::Open(path, port);
    }

    PlatformStatus ProbeDevice(const std::string &path) override {
        if (IsTcpDevicePath(path)) return WindowsTcpStream::Probe(path);
        if (IsSpoolDevicePath(path)) return WindowsSpoolStream::Probe(path);
        WindowsHandle handle = OpenExistingUnshared(path);
        if (!handle.Valid()) return StatusFromLastError();
        // A port takes the 5000 ms write time-out; a file on disk has none to take and opening
        // it unshared is the whole test, as on Linux.
        if (::GetFileType(handle.Get()) != FILE_TYPE_CHAR) return PlatformStatus::Ok();
        COMMTIMEOUTS timeouts{};
        timeouts.WriteTotalTimeoutConstant = 5000;
        return ::SetCommTimeouts(handle.Get(), &timeouts) ? PlatformStatus::Ok() : StatusFromLastError();
    }

    PlatformStatus OpenStream(const std::string &path, std::unique_ptr<ByteStream> *stream) override {
        if (IsTcpDevicePath(path)) return WindowsTcpStream::Open(path, stream);
        if (IsSpoolDevicePath(path)) return WindowsSpoolStream::Open(path, stream);
        return WindowsByteStream::Open(path, stream);
    }

    PlatformStatus ReadWholeFile(const std::string &path, char *buffer, size_t size) override {
        const PlatformStatus tooLarge = PlatformStatus::Failed(PlatformError::InvalidArgument, ERROR_FILE_TOO_LARGE);
        if (buffer == nullptr || size == 0) return PlatformStatus::Failed(PlatformError::InvalidArgument);
        WindowsHandle file =
            CreateFileGbk(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
        if (!file.Valid()) return StatusFromLastError();
        if (::GetFileType(file.Get()) != FILE_TYPE_DISK)
            return PlatformStatus::Failed(PlatformError::InvalidArgument, ERROR_INVALID_FUNCTION);
        LARGE_INTEGER length;
        if (!::GetFileSizeEx(file.Get(), &length)) return StatusFromLastError();
        if (static_cast<uint64_t>(length.QuadPart) >= size) return tooLarge;
        std::memset(buffer, 0, size);
        // Read to the end rather than trusting the size: the file may grow under us, and the
        // caller needs at least one NUL after the text.
        size_t total = 0;
        while (total < size) {
            DWORD n = 0;
            const DWORD want = static_cast<DWORD>(size - total > 0x10000 ? 0x10000 : size - total);
            if (!::ReadFile(file.Get(), buffer + total, want, &n, nullptr)) return StatusFromLastError();
            if (n == 0) break;
            total += n;
        }
        if (total >= size) {
            std::memset(buffer, 0, size);
            return tooLarge;
        }
        return PlatformStatus::Ok();
    }

    void Pause(uint32_t ms) override { ::Sleep(ms); }

    void OperatorMessage(const char *gbkText, int icon) override { ShowOperatorMessage(gbkText, icon); }

    void ReportProgress(int bytesSent, int bytesTotal) override { CallProgressHook(bytesSent, bytesTotal); }

    std::string ErrorText(uint32_t code) override {
        char *text = nullptr;
        const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                                  FORMAT_MESSAGE_IGNORE_INSERTS,
                                              nullptr, code, kSystemDefaultLanguage, reinterpret_cast<LPSTR>(&text), 0,
                                              nullptr);
        if (length == 0 || text == nullptr) return std::string();
        std::string result(text, length);
        ::LocalFree(text);
        return result;
    }

    DeviceDiagnosis DiagnoseDevice(const std::string &name) override { return DiagnoseWindowsDevice(name); }
};

}  // namespace

std::string NumberedDevicePath(DeviceKind kind, unsigned number) {
    // The device namespace, so COM10 and above open too.
    return (kind == DeviceSerial ? "\\\\.\\COM" : "\\\\.\\LPT") + std::to_string(number);
}

Env *Env::Default() {
    static WindowsEnv env;
    return &env;
}

}  // namespace invoiceprint
