// Whole-file reads and writes, and a temporary directory that removes itself.
#ifndef INVOICEPRINT_TESTS_SUPPORT_TESTFILES_H
#define INVOICEPRINT_TESTS_SUPPORT_TESTFILES_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

namespace testsupport {

inline std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A directory of its own, removed with everything in it at the end.
class TempDir {
public:
    // A fresh name each try: create_directory reports whether the directory is new, so two
    // tests never share one, on any system.
    TempDir() {
        std::random_device random;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path candidate = base / ("ip-test-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                path_ = candidate.generic_string();
                return;
            }
        }
        throw std::runtime_error("no temporary directory");
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string File(const std::string &name) const { return path_ + "/" + name; }
    // Writes bytes to name and returns its path.
    std::string Write(const std::string &name, const std::string &bytes) const {
        WriteFile(File(name), bytes);
        return File(name);
    }

private:
    std::string path_;
};

}  // namespace testsupport

#endif  // INVOICEPRINT_TESTS_SUPPORT_TESTFILES_H
