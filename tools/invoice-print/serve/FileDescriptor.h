// An owned file descriptor of the tool's servers: closed when the owner goes or takes another.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_FILEDESCRIPTOR_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_FILEDESCRIPTOR_H

#include <unistd.h>

namespace invoiceprint {

class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd = -1) : fd_(fd) {}
    ~CFileDescriptor() { Reset(); }
    CFileDescriptor(const CFileDescriptor &) = delete;
    CFileDescriptor &operator=(const CFileDescriptor &) = delete;
    int get() const { return fd_; }
    // Closes the descriptor held (if any) and holds fd.
    void Reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }
    // Closes the descriptor held and returns close's result (0 when none was held).
    int Close() {
        const int result = fd_ >= 0 ? close(fd_) : 0;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_FILEDESCRIPTOR_H
