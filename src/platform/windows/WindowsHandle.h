// An owned Win32 file handle: closed when the owner goes, never twice.
#ifndef INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSHANDLE_H
#define INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSHANDLE_H

#include <windows.h>

namespace invoiceprint {

// Move-only, so one object at a time is responsible for closing a handle.
class WindowsHandle {
public:
    WindowsHandle() = default;
    explicit WindowsHandle(HANDLE handle) : handle_(handle) {}
    ~WindowsHandle() { Reset(); }
    // Release leaves the source invalid, so its destructor closes nothing.
    WindowsHandle(WindowsHandle &&other) noexcept : handle_(other.Release()) {}
    WindowsHandle &operator=(WindowsHandle &&other) noexcept {
        // Without this test a self-move would close the handle it is meant to keep.
        if (this != &other) {
            Reset();
            handle_ = other.Release();
        }
        return *this;
    }
    WindowsHandle(const WindowsHandle &) = delete;
    WindowsHandle &operator=(const WindowsHandle &) = delete;

    // Both values count as empty, since CreateFileW fails with INVALID_HANDLE_VALUE and other
    // Win32 calls with null.
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE Get() const { return handle_; }
    // The caller must close the returned handle.
    HANDLE Release() {
        HANDLE h = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return h;
    }
    // Harmless when repeated, as the handle is marked invalid after closing.
    void Reset() {
        if (Valid()) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSHANDLE_H
