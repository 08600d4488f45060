/*
 * Converts the GBK path to UTF-16 for CreateFileW; a failed conversion sets the thread's last
 * error itself, so callers read either failure through GetLastError.
 */
#include "platform/windows/WindowsDevice.h"

#include "platform/windows/WindowsTextConverter.h"

namespace invoiceprint {

WindowsHandle CreateFileGbk(const std::string &gbkPath, DWORD access, DWORD share, DWORD disposition,
                            DWORD attributes) {
    std::wstring wide;
    if (!GbkPathToWide(gbkPath, &wide)) {
        ::SetLastError(ERROR_INVALID_NAME);
        return WindowsHandle();
    }
    return WindowsHandle(::CreateFileW(wide.c_str(), access, share, nullptr, disposition, attributes, nullptr));
}

}  // namespace invoiceprint
