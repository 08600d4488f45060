// The opening rules shared by the serial port, the byte stream, the device probe and the
// template read, and the clock of the bounded waits.
#ifndef INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSDEVICE_H
#define INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSDEVICE_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/windows/WindowsHandle.h"

namespace invoiceprint {

// CreateFileW for a GBK path or device name (WindowsTextConverter.h), so a Chinese name opens whatever
// the system's code page. An invalid handle on failure with the reason in GetLastError:
// ERROR_INVALID_NAME for bytes that are no GBK text.
WindowsHandle CreateFileGbk(const std::string &gbkPath, DWORD access, DWORD share, DWORD disposition,
                            DWORD attributes);

// Opens an existing file or device for reading and writing, not shared, without overlapped
// transfers. The handle, invalid on failure with the reason in GetLastError.
inline WindowsHandle OpenExistingUnshared(const std::string &gbkPath) {
    return CreateFileGbk(gbkPath, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0);
}

// Milliseconds on the monotonic tick count.
inline uint64_t MonotonicMs() { return ::GetTickCount64(); }

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSDEVICE_H
