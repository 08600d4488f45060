// Owns one file descriptor and closes it on destruction.
#ifndef INVOICEPRINT_PLATFORM_POSIX_POSIXHANDLE_H
#define INVOICEPRINT_PLATFORM_POSIX_POSIXHANDLE_H

#include <unistd.h>

namespace invoiceprint {

// Moving empties the source through Release and copying is deleted, so a handover leaves one
// object to close the descriptor, in Reset.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.Release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept {
        // Without this test a self-move would close the descriptor and leave -1.
        if (this != &other) {
            Reset();
            fd_ = other.Release();
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Gives up ownership without closing.
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset() {
        // Descriptor 0 is closed too; the -1 of a failed open is skipped.
        if (fd_ >= 0) ::close(fd_);
        // Makes a repeated Reset, or the destructor after one, close nothing.
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_POSIX_POSIXHANDLE_H
