/*
 * Turns a device name into "opens" or a readable reason through a chain of checks that stops at
 * the first answer. A fault in the name itself comes first; then a network path is connected, a
 * spooler path is probed, and what remains is opened as a port or file. Only that last route can
 * set busy, and its codes are worded by WindowsOpenFailure. Sockets and handles are local, so
 * returning lets the device go.
 */
#include "platform/windows/WindowsDeviceDiagnosis.h"

#include "platform/TcpAddress.h"
#include "platform/TextEncoding.h"
#include "platform/windows/WindowsDevice.h"
#include "platform/windows/WindowsPrintQueue.h"
#include "platform/windows/WindowsTcpStream.h"
#include "platform/windows/WindowsTextConverter.h"

namespace invoiceprint {

namespace {

// The system's message without the line end and full stop FormatMessage gives it.
std::string TrimmedSystemText(std::string text) {
    // The empty test must come first, as back() needs a character. "Access is denied.\r\n" becomes
    // "Access is denied"; a text of nothing but these characters becomes empty, which
    // WindowsOpenFailure replaces with the number.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::string WindowsOpenFailure(const std::string &shown, bool serial, DWORD code, const std::string &systemText) {
    // The cases with fixed wording ignore systemText. With shown as COM7, ERROR_FILE_NOT_FOUND
    // gives "no such port: COM7 does not exist" for a serial device and "no such device: ..."
    // otherwise.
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
    const std::string text = TrimmedSystemText(systemText);
    // Without a system text the bare number is still reported, for example "error 1234".
    return "cannot open " + shown + ": " + (text.empty() ? "error " + std::to_string(code) : text);
}

DeviceDiagnosis DiagnoseWindowsDevice(const std::string &name) {
    DeviceDiagnosis result;
    result.reason = DeviceNameProblem(name);
    if (!result.reason.empty()) return result;
    const ResolvedDevice device = ResolveDeviceName(name);
    const bool serial = device.kind == DeviceSerial;
    if (!serial && IsTcpDevicePath(device.path)) {
        // InvalidArgument stands when the address does not parse. When TakeTcpFailure returns true
        // the connection attempt is skipped, and the reason is built from the status as that call
        // left it.
        PlatformStatus status = PlatformStatus::Failed(PlatformError::InvalidArgument);
        TcpAddress address;
        if (ParseTcpAddress(device.path, &address) && !TakeTcpFailure(device.path, &status)) {
            UniqueSocket socket;
            status = ConnectTcp(address, kTcpTimeoutMs, &socket);
            if (status.ok()) {
                result.opens = true;
                return result;
            }
        }
        // A system code of 0 has no message to look up, so the text stays empty.
        const std::string text = status.systemCode != 0 ? Env::Default()->ErrorText(status.systemCode) : std::string();
        result.reason = TcpConnectFailure(device.path, status, kTcpTimeoutMs, status.systemCode == WSAECONNREFUSED,
                                          TrimmedSystemText(GbkToUtf8(text.c_str())));
        return result;
    }
    if (!serial && IsSpoolDevicePath(device.path)) {
        // The name is what follows the first colon: in "spool:Bill" the colon is at index 5, so
        // the copy starts at 6 and gives "Bill". Later colons stay part of the name.
        const std::string printer = GbkToUtf8(device.path.substr(device.path.find(':') + 1).c_str());
        if (WindowsSpoolStream::Probe(device.path).ok()) {
            result.opens = true;
            return result;
        }
        const DWORD code = ::GetLastError();
        if (code == ERROR_INVALID_PRINTER_NAME) {
            result.reason = "no such printer: the spooler has no printer named \"" + printer + "\"";
        } else if (code == ERROR_ACCESS_DENIED) {
            result.reason = "access denied: this user may not print to \"" + printer + "\"";
        } else {
            result.reason = "cannot open the printer \"" + printer + "\": " +
                            TrimmedSystemText(GbkToUtf8(Env::Default()->ErrorText(code).c_str()));
        }
        return result;
    }
    // Names and the system's messages are in the ANSI code page (936 on a Chinese system); the
    // reason is UTF-8, as every back end gives it.
    const std::string shown = GbkToUtf8(ShownDevicePath(name, device.path).c_str());
    std::wstring wide;
    // Directories are tested before the open because CreateFileW refuses one with access denied,
    // which would be reported as a missing right or, for a port, as in use. A path that does not
    // convert skips this test and fails in the open below.
    const DWORD attributes = GbkPathToWide(device.path, &wide) ? ::GetFileAttributesW(wide.c_str()) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.reason = shown + " is a directory, not a device";
        return result;
    }
    WindowsHandle handle = OpenExistingUnshared(device.path);
    if (!handle.Valid()) {
        // The code is saved at once, since the text lookups that follow may change the thread's
        // last error.
        const DWORD code = ::GetLastError();
        result.reason = WindowsOpenFailure(shown, serial, code, GbkToUtf8(Env::Default()->ErrorText(code).c_str()));
        // This must agree with the "in use" wordings of WindowsOpenFailure: access denied (5)
        // counts as busy for a port, but not for other devices.
        result.busy = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_BUSY ||
                      (serial && code == ERROR_ACCESS_DENIED);
        return result;
    }
    // A plain file opens without error under a serial name, so the handle's type has to be checked
    // as well.
    if (serial && ::GetFileType(handle.Get()) != FILE_TYPE_CHAR) {
        result.reason = shown + " is a regular file, not a serial port (a file is written with LPT:PATH)";
        return result;
    }
    result.opens = true;
    return result;
}

}  // namespace invoiceprint
