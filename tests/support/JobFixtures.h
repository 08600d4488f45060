// Helpers for the print-job, check and end-to-end tests: GBK text from readable UTF-8, print
// templates written with CR LF into a temporary directory, and whole-file reads.
#ifndef INVOICEPRINT_TESTS_SUPPORT_JOBFIXTURES_H
#define INVOICEPRINT_TESTS_SUPPORT_JOBFIXTURES_H

#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace jobfixtures {

inline std::string Convert(const std::string &text, const char *to, const char *from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
    std::string out(text.size() * 4 + 4, '\0');
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    char *o = &out[0];
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) throw std::runtime_error("iconv: text does not convert");
    out.resize(out.size() - outLeft);
    return out;
}

inline std::string Gbk(const std::string &utf8) { return Convert(utf8, "GBK", "UTF-8"); }
inline std::string Utf8(const std::string &gbk) { return Convert(gbk, "UTF-8", "GBK"); }

// Every LF becomes CR LF.
inline std::string CrLf(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A template file's bytes from a readable UTF-8 source with LF line ends.
inline std::string TemplateText(const std::string &utf8) { return Gbk(CrLf(utf8)); }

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
        std::string pattern = (std::filesystem::temp_directory_path() / "ip-jobs-XXXXXX").string();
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

// Hexadecimal bytes for failure messages.
inline std::string Hex(const std::string &bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

}  // namespace jobfixtures

#endif  // INVOICEPRINT_TESTS_SUPPORT_JOBFIXTURES_H
