/*
 * Finds files and folders whose names carry the process id of an ended designer and deletes them.
 * Both passes share one test: OwnerOf takes the id out of the name and Ended asks the system about
 * it. A name that doesn't fit the pattern yields 0, which Ended rejects, so it stays.
 */
#include "design/DesignLeftovers.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace invoiceprint {
namespace {

constexpr const char kWorkPrefix[] = "invoice-print-design-";

// The process id a leftover's name holds after prefix ("PID-XXXXXX"), or 0 when it holds none.
pid_t OwnerOf(const std::string &name, const std::string &prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    // With "invoice-print-design-123-abcdef" the prefix is 21 long, the dash is at 24 and the size
    // is 31, which is 24 + 7.
    const size_t dash = name.find('-', prefix.size());
    // mkstemp and mkdtemp put six characters after the dash.
    if (dash == std::string::npos || dash == prefix.size() || name.size() != dash + 7) return 0;
    const std::string digits = name.substr(prefix.size(), dash - prefix.size());
    // Nine digits at most keep the value within a 32-bit pid_t, and stol can't throw on digits
    // alone.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return static_cast<pid_t>(std::stol(digits));
}

// Signal 0 sends nothing and just checks that the process exists. EPERM means it runs under
// another user, so only ESRCH counts as ended.
bool Ended(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::string DesignWorkPrefix() { return kWorkPrefix + std::to_string(::getpid()) + "-"; }

std::vector<std::string> CleanDesignLeftovers(const std::string &templatePath, const std::string &tempDir) {
    std::vector<std::string> removed;
    std::error_code code;
    const std::filesystem::path path(templatePath);
    // A bare file name has an empty parent path, which can't be listed.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::string filePrefix = path.filename().string() + ".tmp-";
    // With code passed, a folder that can't be opened gives an empty loop instead of an exception.
    for (const auto &entry : std::filesystem::directory_iterator(folder, code)) {
        const std::string name = entry.path().filename().string();
        if (!Ended(OwnerOf(name, filePrefix)) || !entry.is_regular_file(code)) continue;
        if (::unlink(entry.path().c_str()) == 0) removed.push_back(entry.path().string());
    }
    for (const auto &entry : std::filesystem::directory_iterator(tempDir, code)) {
        const std::string name = entry.path().filename().string();
        struct stat info;
        // lstat looks at a link itself, so a symlink to a folder fails S_ISDIR.
        if (!Ended(OwnerOf(name, kWorkPrefix)) || ::lstat(entry.path().c_str(), &info) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
            continue;
        }
        std::error_code ignored;
        if (std::filesystem::remove_all(entry.path(), ignored) > 0) removed.push_back(entry.path().string());
    }
    return removed;
}

}  // namespace invoiceprint
