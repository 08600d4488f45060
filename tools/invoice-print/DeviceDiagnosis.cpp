/*
 * Finds out why a device name cannot be opened and words the cause for the person at the till.
 * CheckDevice runs its tests in a fixed order and stops at the first failure: the form of the
 * name, the path and its type, a trial open, a lock, and for serial names the terminal settings.
 * Each later test relies on the earlier ones having passed. The helpers above it turn error
 * numbers, owners and lock holders into text, reading /proc to name the program that keeps a
 * device busy.
 */
#include "DeviceDiagnosis.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/Env.h"
#include "platform/posix/UniqueFd.h"

namespace invoiceprint {
namespace {

std::string SystemText(int error) { return std::generic_category().message(error); }

DeviceCheck Refused(const std::string &reason) { return DeviceCheck{false, reason, std::string()}; }

// Returns the first three characters with ASCII a to z raised to capitals, so "com1" gives "COM".
// CheckDevice uses it to recognise a prefix that is wrong only in its case.
std::string Lower3(const std::string &name) {
    std::string prefix = name.substr(0, 3);
    for (char &c : prefix) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return prefix;
}

// An id without an entry in the group database is shown as its number, so the advice still names
// something.
std::string GroupName(gid_t gid) {
    const group *g = ::getgrgid(gid);
    return g != nullptr ? g->gr_name : std::to_string(gid);
}

std::string UserName(uid_t uid) {
    const passwd *p = ::getpwuid(uid);
    return p != nullptr ? p->pw_name : std::to_string(uid);
}

// Gives for example "till, pid 1234". If the process has ended or its name cannot be read, only
// "pid 1234" remains.
std::string ProcessName(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? "pid " + std::to_string(pid) : name + ", pid " + std::to_string(pid);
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
        // A line for a waiting process has "->" where the kind is expected, so it is skipped and
        // only actual holders count.
        if (!(fields >> number >> kind >> mode >> access >> pid >> id) || kind != "FLOCK") continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        // Major and minor are hexadecimal but the inode is decimal: "08:11:5678" means major 8,
        // minor 17, inode 5678. Reading them all in one base would match the wrong file.
        if (std::sscanf(id.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (makedev(major, minor) == info.st_dev && inode == info.st_ino && pid > 0) return ProcessName(pid);
    }
    // CheckDevice still has the device open when it calls this, so without this exclusion the
    // search could report the checking process itself.
    const long self = static_cast<long>(::getpid());
    DIR *proc = ::opendir("/proc");
    if (proc == nullptr) return std::string();
    std::string found;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only entries that are wholly numeric are processes; "self" or "locks" stops the
        // conversion at once and is passed over.
        if (*end != '\0' || pid <= 0 || pid == self) continue;
        const std::string fdDir = "/proc/" + std::string(entry->d_name) + "/fd";
        DIR *fds = ::opendir(fdDir.c_str());
        if (fds == nullptr) continue;  // another user's process: /proc does not say
        while (const dirent *fd = ::readdir(fds)) {
            struct stat target;
            // stat follows the link to the open file, and device plus inode identify it even if
            // the other program opened it under another path.
            if (fd->d_name[0] != '.' && ::stat((fdDir + "/" + fd->d_name).c_str(), &target) == 0 &&
                target.st_dev == info.st_dev && target.st_ino == info.st_ino) {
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

std::string PermissionAdvice(const std::string &path, const struct stat &info) {
    char mode[8];
    // The mask keeps the permission and set-id bits and drops the file type, so a character device
    // with mode 020660 is shown as 0660.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    std::string text = "no permission: this user may not open " + path + " for reading and writing (owner " +
                       UserName(info.st_uid) + ", group " + GroupName(info.st_gid) + ", mode " + mode + ")";
    // Joining the group is suggested only if the group may write and is not group 0. Mode 0660
    // with an ordinary group gets the command; mode 0600 gets only the owner, group and mode.
    if (info.st_gid != 0 && (info.st_mode & S_IWGRP) != 0) {
        const std::string group = GroupName(info.st_gid);
        text += "; members of the group " + group + " may: sudo usermod -aG " + group + " \"$USER\", then log in again";
    }
    return text;
}

}  // namespace

DeviceCheck CheckDevice(const std::string &name, bool openFifo) {
    if (name.empty()) return Refused("no device name");
    const bool serial = name.compare(0, 3, "COM") == 0;
    if (!serial && name.compare(0, 3, "LPT") != 0) {
        const std::string upper = Lower3(name);
        if (upper == "COM" || upper == "LPT") {
            return Refused("not a device name: the prefix is case-sensitive; write " + upper + name.substr(3));
        }
        return Refused("not a device name: use COM<n>, COM:PATH, LPT<n> or LPT:PATH");
    }
    const std::string path = ResolveDeviceName(name).path;
    if (path.empty()) {
        return Refused("not a device name: after " + name.substr(0, 3) + " comes a port number from 1 or \":PATH\"");
    }
    // Messages show the path alone when the user typed one, and otherwise the path with the name
    // in brackets, as in "PATH (COM1)". A bare three-letter name is harmless here, since index 3
    // then reads the terminating null.
    const std::string shown = name[3] == ':' ? path : path + " (" + name + ")";

    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        // errno is saved first because building the message may make calls that change it.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return Refused("no such device: " + shown + " does not exist" +
                           (serial ? "" : "; the library opens only a stream device that exists (leave out --device "
                                          "to write the capture file)"));
        }
        return Refused("cannot look at " + shown + ": " + SystemText(error));
    }
    if (S_ISDIR(info.st_mode)) return Refused(shown + " is a directory, not a device");
    if (serial && S_ISREG(info.st_mode)) {
        return Refused(shown + " is a regular file, not a serial port (a file is written with LPT:PATH)");
    }

    // A FIFO is opened for writing only, as the library opens it, so that only a real reader
    // counts; the others as the library opens them, without creating or truncating anything.
    const bool fifo = S_ISFIFO(info.st_mode);
    if (fifo && !openFifo) {
        // Without an open, write permission is all that can be tested. The result still says
        // opens, with a note that the FIFO was not tried.
        if (::access(path.c_str(), W_OK) != 0) return Refused(PermissionAdvice(shown, info));
        return DeviceCheck{true, std::string(), shown + " is a FIFO: it opens while its reader runs (not opened here, so the reader keeps its input)"};
    }
    const int access = fifo ? O_WRONLY : O_RDWR;
    // O_NONBLOCK keeps the open from waiting for a modem line or a FIFO's reader, and makes a FIFO
    // without a reader fail with ENXIO. O_NOCTTY keeps a serial port from becoming this process's
    // controlling terminal.
    UniqueFd fd(::open(path.c_str(), access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        const int error = errno;
        if (error == EACCES || error == EPERM) return Refused(PermissionAdvice(shown, info));
        if (fifo && error == ENXIO) return Refused(shown + " is a FIFO that nobody reads: start its reader first");
        if (error == ENXIO || error == ENODEV || error == EIO) {
            return Refused("no device answers at " + shown + " (" + SystemText(error) + "): is it plugged in and switched on?");
        }
        return Refused("cannot open " + shown + ": " + SystemText(error));
    }
    // LOCK_NB makes a held lock fail at once instead of waiting. Only EWOULDBLOCK means that
    // someone else holds it; other errors are reported as a failure to lock. The lock lasts no
    // longer than the descriptor.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK) return Refused("cannot lock " + shown + ": " + SystemText(error));
        const std::string holder = Holder(info);
        return Refused("busy: " + shown + " is held by another program" +
                       (holder.empty() ? " (close it and try again)" : " (" + holder + ")"));
    }
    if (serial) {
        termios settings;
        // Reading the settings changes nothing and works only on a terminal device, so
        // COM:/dev/null opens and locks but is refused here. LPT names skip this, as they may be
        // any kind of stream device.
        if (::tcgetattr(fd.Get(), &settings) != 0) {
            return Refused(shown + " is not a serial port (" + SystemText(errno) + "); a printer on another kind of "
                                   "device is named LPT:PATH");
        }
    }
    return DeviceCheck{true, std::string(), std::string()};
}

}  // namespace invoiceprint
