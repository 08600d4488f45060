#include "platform/posix/PosixDeviceDiagnosis.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/CupsAddress.h"
#include "platform/TcpAddress.h"
#include "platform/posix/PosixDevice.h"
#include "platform/posix/PosixHandle.h"
#include "platform/posix/PosixPrintQueue.h"
#include "platform/posix/PosixTcpStream.h"

namespace invoiceprint {
namespace {

std::string SystemText(int error) {
    const char *text = ::strerrordesc_np(error);
    return text != nullptr ? text : "error " + std::to_string(error);
}

DeviceDiagnosis Refused(const std::string &reason) { return DeviceDiagnosis{false, reason, std::string()}; }

// The reentrant look-ups: two printers of a host whose opens fail on two threads at once are
// diagnosed at once, and getgrgid and getpwuid answer in one buffer for the whole process, which
// the other thread's look-up may overwrite or grow (free) while this one copies the name.
template <typename Entry, typename Id, typename Lookup>
std::string NameOf(Id id, Lookup lookup, char *Entry::*name) {
    Entry entry{};
    Entry *found = nullptr;
    std::vector<char> buffer(1024);
    int error;
    while ((error = lookup(id, &entry, buffer.data(), buffer.size(), &found)) == ERANGE && buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    return error == 0 && found != nullptr ? std::string(found->*name) : std::to_string(id);
}

std::string GroupName(gid_t gid) { return NameOf<group>(gid, ::getgrgid_r, &group::gr_name); }

std::string UserName(uid_t uid) { return NameOf<passwd>(uid, ::getpwuid_r, &passwd::pw_name); }

std::string ProcessName(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? "pid " + std::to_string(pid) : name + ", pid " + std::to_string(pid);
}

// The access mode (O_RDONLY, O_WRONLY, O_RDWR) of a process's descriptor, from its fdinfo.
int AccessMode(const std::string &fdInfoPath) {
    std::ifstream info(fdInfoPath);
    std::string field;
    while (info >> field) {
        if (field == "flags:") {
            std::string octal;
            info >> octal;
            return static_cast<int>(std::strtol(octal.c_str(), nullptr, 8) & O_ACCMODE);
        }
    }
    return -1;
}

// The first other process with the file open on a descriptor whose access mode passes wanted;
// empty when there is none that /proc shows this user (another user's processes are hidden).
std::string ProcessWithFileOpen(const struct stat &info, const std::function<bool(int)> &wanted) {
    const long self = static_cast<long>(::getpid());
    DIR *proc = ::opendir("/proc");
    if (proc == nullptr) return std::string();
    std::string found;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == self) continue;
        const std::string base = "/proc/" + std::string(entry->d_name);
        DIR *fds = ::opendir((base + "/fd").c_str());
        if (fds == nullptr) continue;
        while (const dirent *fd = ::readdir(fds)) {
            struct stat target;
            if (fd->d_name[0] != '.' && ::stat((base + "/fd/" + fd->d_name).c_str(), &target) == 0 &&
                target.st_dev == info.st_dev && target.st_ino == info.st_ino &&
                wanted(AccessMode(base + "/fdinfo/" + fd->d_name))) {
                found = ProcessName(pid);
                break;
            }
        }
        ::closedir(fds);
        if (!found.empty()) break;
    }
    ::closedir(proc);
    return found;
}

// The program holding an flock on the file, from /proc/locks ("1: FLOCK ADVISORY WRITE 1234
// 08:01:5678 0 EOF", device numbers in hex); failing that, any other process with it open.
std::string Holder(const struct stat &info) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, id;
        long pid = 0;
        if (!(fields >> number >> kind >> mode >> access >> pid >> id) || kind != "FLOCK") continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(id.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (makedev(major, minor) == info.st_dev && inode == info.st_ino && pid > 0) return ProcessName(pid);
    }
    return ProcessWithFileOpen(info, [](int) { return true; });
}

DeviceDiagnosis Busy(const std::string &shown, const struct stat &info) {
    const std::string holder = Holder(info);
    DeviceDiagnosis busy = Refused("busy: " + shown + " is held by another program" +
                                   (holder.empty() ? " (close it and try again)" : " (" + holder + ")"));
    busy.busy = true;
    return busy;
}

DeviceDiagnosis NoPermission(const std::string &shown, const struct stat &info) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    std::string text = "no permission: this user may not open " + shown + " for reading and writing (owner " +
                       UserName(info.st_uid) + ", group " + GroupName(info.st_gid) + ", mode " + mode + ")";
    // Joining the group helps only when the group may write and it is not root's own.
    if (info.st_gid != 0 && (info.st_mode & S_IWGRP) != 0) {
        const std::string group = GroupName(info.st_gid);
        text += "; members of the group " + group + " may: sudo usermod -aG " + group + " \"$USER\", then log in again";
    }
    return Refused(text);
}

DeviceDiagnosis DiagnoseNetworkPrinter(const std::string &path) {
    PlatformStatus status = PlatformStatus::Failed(PlatformError::InvalidArgument);
    TcpAddress address;
    if (ParseTcpAddress(path, &address) && !TakeTcpFailure(path, &status)) {
        UniqueFd fd;
        status = ConnectTcp(address, kTcpTimeoutMs, &fd);
        if (status.ok()) return DeviceDiagnosis{true, std::string(), std::string()};
    }
    return Refused(TcpConnectFailure(path, status, kTcpTimeoutMs, status.systemCode == ECONNREFUSED,
                                     SystemText(static_cast<int>(status.systemCode))));
}

// A FIFO is written only while somebody reads it. A reader that /proc shows is enough to know,
// and the FIFO is left unopened: a reader whose only writer opens and closes it again sees the
// end of its input. Else the write-only open the stream makes tells whether anybody reads.
DeviceDiagnosis DiagnoseFifo(const std::string &path, const std::string &shown, const struct stat &info) {
    if (::access(path.c_str(), W_OK) != 0) return NoPermission(shown, info);
    const std::string reader =
        ProcessWithFileOpen(info, [](int mode) { return mode == O_RDONLY || mode == O_RDWR; });
    if (!reader.empty()) {
        return DeviceDiagnosis{true, std::string(),
                               shown + " is a FIFO read by " + reader + " (not opened here, so the reader keeps its input)"};
    }
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        const int error = errno;
        if (error == ENXIO) return Refused(shown + " is a FIFO that nobody reads: start its reader first");
        if (error == EACCES || error == EPERM) return NoPermission(shown, info);
        return Refused("cannot open " + shown + ": " + SystemText(error));
    }
    if (LockExclusive(fd) != 0) return Busy(shown, info);
    return DeviceDiagnosis{true, std::string(), std::string()};
}

}  // namespace

DeviceDiagnosis DiagnosePosixDevice(const std::string &name) {
    const std::string problem = DeviceNameProblem(name);
    if (!problem.empty()) return Refused(problem);
    const ResolvedDevice device = ResolveDeviceName(name);
    const std::string &path = device.path;
    const bool serial = device.kind == DeviceSerial;
    if (!serial && IsTcpDevicePath(path)) return DiagnoseNetworkPrinter(path);
    if (!serial && IsCupsDevicePath(path)) {
        // The print queue's own check says why in words.
        std::string reason;
        if (CheckCupsQueue(path, &reason).ok()) return DeviceDiagnosis{true, std::string(), std::string()};
        return Refused(reason.empty() ? "the print queue " + path + " does not take jobs" : reason);
    }
    const std::string shown = ShownDevicePath(name, path);

    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return Refused("no such device: " + shown + " does not exist" +
                           (serial ? "" : "; the library opens only a stream device that exists"));
        }
        return Refused("cannot look at " + shown + ": " + SystemText(error));
    }
    if (S_ISDIR(info.st_mode)) return Refused(shown + " is a directory, not a device");
    if (serial && S_ISREG(info.st_mode)) {
        return Refused(shown + " is a regular file, not a serial port (a file is written with LPT:PATH)");
    }
    if (!serial && S_ISFIFO(info.st_mode)) return DiagnoseFifo(path, shown, info);

    // Opened as the back end opens it, but never created or truncated.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        const int error = errno;
        if (error == EACCES || error == EPERM) return NoPermission(shown, info);
        // A terminal another program holds with TIOCEXCL refuses every other opener but root.
        if (error == EBUSY) return Busy(shown, info);
        if (error == ENXIO || error == ENODEV || error == EIO) {
            return Refused("no device answers at " + shown + " (" + SystemText(error) + "): is it plugged in and switched on?");
        }
        return Refused("cannot open " + shown + ": " + SystemText(error));
    }
    if (const int error = LockExclusive(fd)) {
        if (error == EBUSY) return Busy(shown, info);
        return Refused("cannot lock " + shown + ": " + SystemText(error));
    }
    if (serial) {
        termios settings;
        if (::tcgetattr(fd.Get(), &settings) != 0) {
            return Refused(shown + " is not a serial port (" + SystemText(errno) + "); a printer on another kind of "
                                   "device is named LPT:PATH");
        }
    }
    return DeviceDiagnosis{true, std::string(), std::string()};
}

}  // namespace invoiceprint
