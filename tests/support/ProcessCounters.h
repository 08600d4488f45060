// What a test can count of its own process to see that nothing piles up: open descriptors and
// resident memory.
#ifndef INVOICEPRINT_TESTS_SUPPORT_PROCESSCOUNTERS_H
#define INVOICEPRINT_TESTS_SUPPORT_PROCESSCOUNTERS_H

#include <dirent.h>
#include <unistd.h>

#include <cstdio>

namespace testsupport {

// Entries of /proc/self/fd (the directory's own descriptor included, the same at every count).
inline int CountOpenFds() {
    int n = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++n;
        closedir(dir);
    }
    return n;
}

// Resident memory in KiB, from /proc/self/statm.
inline long ResidentKiB() {
    long size = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace testsupport

#endif  // INVOICEPRINT_TESTS_SUPPORT_PROCESSCOUNTERS_H
