#include "platform/windows/WindowsDeviceDiagnosis.h"

#include "platform/TcpAddress.h"
#include "platform/TextEncoding.h"
#include "platform/windows/WindowsHandle.h"

namespace invoiceprint {

std::string WindowsOpenFailure(const std::string &shown, bool serial, DWORD code, const std::string &systemText) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return (serial ? "no such port: " : "no such device: ") + shown + " does not exist";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
        return "in use: " + shown + " is held by another program (close it and try again)";
    case ERROR_ACCESS_DENIED:
        // Windows answers a port that another program has open with access denied.
        if (serial) return "in use: " + shown + " is open in another program, or this user may not open it (access denied)";
        return "access denied: this user may not open " + shown + " for writing";
    default: break;
    }
    std::string text = systemText;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return "cannot open " + shown + ": " + (text.empty() ? "error " + std::to_string(code) : text);
}

DeviceDiagnosis DiagnoseWindowsDevice(const std::string &name) {
    DeviceDiagnosis result;
    result.reason = DeviceNameProblem(name);
    if (!result.reason.empty()) return result;
    const ResolvedDevice device = ResolveDeviceName(name);
    const bool serial = device.kind == DeviceSerial;
    if (!serial && IsTcpDevicePath(device.path)) {
        result.reason = "network printers are not reached from Windows: print to " + device.path +
                        " through a shared printer instead";
        return result;
    }
    // Names and the system's messages are in the ANSI code page (936 on a Chinese system); the
    // reason is UTF-8, as every back end gives it.
    const std::string shown = GbkToUtf8(ShownDevicePath(name, device.path).c_str());
    const DWORD attributes = ::GetFileAttributesA(device.path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.reason = shown + " is a directory, not a device";
        return result;
    }
    WindowsHandle handle = OpenExistingUnshared(device.path.c_str());
    if (!handle.Valid()) {
        const DWORD code = ::GetLastError();
        result.reason = WindowsOpenFailure(shown, serial, code, GbkToUtf8(Env::Default()->ErrorText(code).c_str()));
        result.busy = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_BUSY ||
                      (serial && code == ERROR_ACCESS_DENIED);
        return result;
    }
    if (serial && ::GetFileType(handle.Get()) != FILE_TYPE_CHAR) {
        result.reason = shown + " is a regular file, not a serial port (a file is written with LPT:PATH)";
        return result;
    }
    result.opens = true;
    return result;
}

}  // namespace invoiceprint
