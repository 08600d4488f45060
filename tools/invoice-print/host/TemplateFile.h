// The print template of one command, read once. The library's load takes a path, so it is given
// a file in memory that holds the same bytes: lint's look at the template, the count of copies
// the progress bar shows and the print all see one template, even when the file is saved again
// while the command runs (the designer saves in place).
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_TEMPLATEFILE_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_TEMPLATEFILE_H

#include <string>

namespace invoiceprint {

struct TemplateFile {
    std::string path;     // as given on the command line
    std::string bytes;    // the whole file (GBK), when it was read
    bool read = false;    // false for a file too large to be a template: only its path is kept
};

// Reads path whole into *out. A file that does not open, a folder or anything but a regular file
// fails with the system's reason ("it is a directory", "not a regular file"). A FIFO is refused
// without waiting for a writer.
bool ReadTemplateFile(const std::string &path, TemplateFile *out, std::string *reason);

// A file in memory with the given bytes, named by a path any open in this process reads them
// through. Empty path() when the system cannot make one (the caller then names the file itself).
class MemoryFile {
public:
    explicit MemoryFile(const std::string &bytes);
    ~MemoryFile();
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;
    const std::string &path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_TEMPLATEFILE_H
