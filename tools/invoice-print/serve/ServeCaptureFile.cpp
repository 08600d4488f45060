#include "serve/ServeCaptureFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace invoiceprint {
namespace {

const char *const kEndings[] = {".prn", ".partial.prn", ".failed.prn", ".prn.part"};

std::string SystemReason(int error) { return std::generic_category().message(error); }

bool Exists(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// The job number of a capture's file name, 0 when the name is none of serve's.
int NumberOf(const std::string &name) {
    if (name.compare(0, 4, "job-") != 0) return 0;
    size_t end = 4;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    if (end - 4 < 4 || end - 4 > 9) return 0;
    const std::string rest = name.substr(end);
    for (const char *ending : kEndings) {
        if (rest == ending) return std::atoi(name.substr(4, end - 4).c_str());
    }
    return 0;
}

}  // namespace

int HighestCaptureNumber(const std::string &dir) {
    DIR *folder = opendir(dir.c_str());
    if (folder == nullptr) return 0;
    int highest = 0;
    while (const dirent *entry = readdir(folder)) highest = std::max(highest, NumberOf(entry->d_name));
    closedir(folder);
    return highest;
}

std::string CaptureBaseName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "job-%04d", number);
    return name;
}

// A capture never finished (the server failed before the job's end) keeps its ".part" name.
CCaptureFile::~CCaptureFile() = default;

bool CCaptureFile::Create(const std::string &dir, int from, std::string *reason) {
    dir_ = dir;
    number_ = from;
    // Numbers taken by other servers (or left by one that was killed) are skipped; a folder that
    // refuses files ends the search at once.
    for (int number = from; number > 0 && number < 1000000000; ++number) {
        const std::string base = dir + "/" + CaptureBaseName(number);
        const std::string part = base + ".prn.part";
        const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            *reason = "cannot create " + part + ": " + SystemReason(errno);
            return false;
        }
        // The part file holds the number; a final name already there (another server's job
        // that ended, a planted link) gives it up again.
        bool taken = false;
        for (const char *ending : {".prn", ".partial.prn", ".failed.prn"}) taken = taken || Exists(base + ending);
        if (taken) {
            close(fd);
            unlink(part.c_str());
            continue;
        }
        fd_.Reset(fd);
        partPath_ = part;
        number_ = number;
        return true;
    }
    *reason = "no job number is free in " + dir;
    return false;
}

void CCaptureFile::Append(const char *data, size_t size) {
    while (size > 0 && failure_.empty()) {
        const ssize_t n = write(fd_.get(), data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A full disk, or a file size limit: the capture cannot be whole any more.
            failure_ = "cannot write " + partPath_ + ": " + SystemReason(n < 0 ? errno : ENOSPC);
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

std::string CCaptureFile::Finish(End end) {
    if (failure_.empty() && fdatasync(fd_.get()) != 0 && errno != EINVAL) {
        failure_ = "cannot write " + partPath_ + ": " + SystemReason(errno);
    }
    if (fd_.Close() != 0 && failure_.empty()) failure_ = "cannot write " + partPath_ + ": " + SystemReason(errno);
    if (!failure_.empty()) end = End::Failed;
    const char *ending = end == End::Whole ? ".prn" : end == End::Partial ? ".partial.prn" : ".failed.prn";
    const std::string path = dir_ + "/" + CaptureBaseName(number_) + ending;
    if (link(partPath_.c_str(), path.c_str()) != 0) {
        if (failure_.empty()) failure_ = "cannot name the capture " + path + ": " + SystemReason(errno);
        return partPath_;
    }
    unlink(partPath_.c_str());
    return path;
}

}  // namespace invoiceprint
