// Whole-file reads and writes, and a temporary directory that removes itself.
#ifndef INVOICEPRINT_TESTS_SUPPORT_TESTFILES_H
#define INVOICEPRINT_TESTS_SUPPORT_TESTFILES_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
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
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ip-test-XXXXXX").string();
        if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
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
