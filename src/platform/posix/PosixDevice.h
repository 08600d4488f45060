// The opening rules shared by the serial port, the byte stream and the device probe.
#ifndef INVOICEPRINT_PLATFORM_POSIX_POSIXDEVICE_H
#define INVOICEPRINT_PLATFORM_POSIX_POSIXDEVICE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Env.h"
#include "platform/posix/PosixHandle.h"

namespace invoiceprint {

// Opens an existing device for reading and writing without making it the controlling terminal,
// non-blocking (a serial line without carrier must not hang the open), and takes an exclusive
// flock on it: unlike TIOCEXCL the lock holds against root too. 0 and *fd, or the errno of the
// failing step, with EBUSY when another holder has the lock.
int OpenExclusive(const std::string &path, int extraFlags, UniqueFd *fd);

// Takes the exclusive flock on an open descriptor: 0, EBUSY when another holder has it, or the
// errno.
int LockExclusive(const UniqueFd &fd);

// Reads up to count bytes from a non-blocking descriptor (a serial line, a socket, a printer-class
// device), waiting at most timeoutMs for the first: success with *got >= 1, TimedOut with *got 0,
// DeviceGone when the other end hung up or the device vanished (a read that ends the input).
PlatformStatus ReadWithin(int fd, void *data, size_t count, uint32_t timeoutMs, size_t *got);

// Milliseconds on the monotonic clock.
uint64_t MonotonicMs();

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_POSIX_POSIXDEVICE_H
