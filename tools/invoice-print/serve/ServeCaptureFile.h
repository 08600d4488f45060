// The capture files of invoice-print serve in its folder. Job N is written as it arrives to
// DIR/job-NNNN.prn.part (N in at least four digits) and gets its final name when it ends:
// job-NNNN.prn, job-NNNN.partial.prn (the server was stopped in its middle) or
// job-NNNN.failed.prn (it could not be written whole).
//
// A folder is shared safely: a server started on a folder that holds captures continues their
// numbering after the highest; two servers on one folder never write the same file, because a
// number is taken by creating its ".part" file with O_CREAT | O_EXCL (a number whose file or
// final name exists is skipped) and the final name is made with link(), which never replaces a
// file; and nothing in the folder is followed when it is a symbolic link (O_NOFOLLOW, and
// O_EXCL, which fails on any name that exists, a link included).
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_SERVECAPTUREFILE_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_SERVECAPTUREFILE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "serve/FileDescriptor.h"

namespace invoiceprint {

// The highest job number of a capture in dir (any of the names above), 0 when there is none or
// dir cannot be read.
int HighestCaptureNumber(const std::string &dir);

// "job-0007": the base name of job N's files.
std::string CaptureBaseName(int number);

class CCaptureFile {
public:
    enum class End { Whole, Partial, Failed };

    CCaptureFile() = default;
    CCaptureFile(const CCaptureFile &) = delete;
    CCaptureFile &operator=(const CCaptureFile &) = delete;
    ~CCaptureFile();

    // Takes the first free number from `from` on and creates its ".part" file. false, with a
    // one-line reason, when the folder takes no file (number() is then `from`).
    bool Create(const std::string &dir, int from, std::string *reason);
    int number() const { return number_; }

    // Writes the bytes whole. After the first write that fails nothing more is written, and
    // failed() says so, with the system's reason.
    void Append(const char *data, size_t size);
    bool failed() const { return !failure_.empty(); }
    const std::string &failure() const { return failure_; }

    // Makes sure the file is on the disk, closes it and gives it its final name: whole or
    // partial as asked, or failed when a write, the flush or the close failed. Returns the final
    // path; when even the name cannot be given, the ".part" path, with the reason in failure().
    std::string Finish(End end);

private:
    std::string dir_;
    std::string partPath_;
    int number_ = 0;
    CFileDescriptor fd_;
    std::string failure_;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_SERVECAPTUREFILE_H
