/*
 * Runs the checks on a template text and prints the findings for a file. RunTemplateLint rejects
 * what cannot be read, is empty or looks binary, then hands the text to a fresh Linter.
 * Linter::Run tests the encoding first, then builds the outline, cuts it at a lost block end,
 * judges the blocks and lastly the geometry of the loaded template. The rules share outline_ and
 * findings_, so the outline must be in place before a lookup, and sorting comes last.
 */
#include "lint/TemplateLint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>

#include "lint/Linter.h"
#include "lint/TemplateOutline.h"
#include "TextCodec.h"
#include "common/GbkBytes.h"
#include "engine/BillPrinter.h"
#include "layout/CommandRows.h"
#include "template/TemplateLoader.h"
#include "template/TemplateSchema.h"
#include "template/TemplateReader.h"

namespace invoiceprint {
namespace lint {

std::vector<LintFinding> Linter::Run(const std::string &text, std::shared_ptr<const PrintTemplate> *out) {
    std::shared_ptr<const PrintTemplate> loaded;
    if (!CheckEncoding(text)) {
        // The library reads a template in any encoding; only the checker stops here.
        if (out != nullptr) OutlineTemplateText(text, out);
        return Sorted();
    }
    // One reading gives the outline every rule looks at and the template the library loads.
    outline_ = OutlineTemplateText(text, &loaded);
    const bool markerMissing = FindMissingMarker();
    for (const OutlineRemark &remark : outline_.remarks) {
        // The missing marker is named where it belongs instead of as the last block's.
        if (markerMissing && remark.line == 0 && remark.text.find("has no \"+++end\"") != std::string::npos) continue;
        Add(remark.line, remark.error, remark.text);
    }
    for (size_t b = 0; b < outline_.blocks.size(); ++b) CheckBlock(outline_.blocks[b], static_cast<int>(b));

    // A template that fails to load must not pass with warnings alone. This general error is added
    // only when no rule has named an error, so it has to follow the block checks.
    if (!loaded && !HasError()) Add(0, true, "the library does not load this template");
    if (loaded) CheckGeometry(*loaded);
    // The pointer is moved away here, so the geometry check has to come before it.
    if (out != nullptr) *out = std::move(loaded);
    return Sorted();
}

bool Linter::HasError() const {
    return std::any_of(findings_.begin(), findings_.end(), [](const LintFinding &f) { return f.error; });
}

std::vector<LintFinding> Linter::Sorted() {
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const LintFinding &a, const LintFinding &b) { return a.line < b.line; });
    return findings_;
}

// The returned pointer leads into outline_ and holds only while its sections are not changed. A
// block the text never reached gives null; block must not be negative.
const OutlineSection *Linter::FindSection(int block, const std::string &utf8Name) const {
    if (block >= static_cast<int>(outline_.blocks.size())) return nullptr;
    const std::string name = Gbk(utf8Name);
    for (const OutlineSection &section : outline_.blocks[static_cast<size_t>(block)].sections) {
        if (section.name == name) return &section;
    }
    return nullptr;
}

const OutlineKey *Linter::LibraryKey(const OutlineSection &section, const std::string &gbkKey) {
    for (const OutlineKey &key : section.keys) {
        // A match anywhere in the key part is enough, so a line "Width2=5" answers a lookup of
        // "Width" if it stands before the line "Width=4".
        if (key.keyPart.find(gbkKey) != std::string::npos) return &key;
    }
    return nullptr;
}

const OutlineKey *Linter::ExactKey(const OutlineSection &section, const std::string &gbkKey) {
    for (const OutlineKey &key : section.keys) {
        // This compares the key without its outer spaces, and in full, so "Width2" does not answer
        // for "Width" here.
        if (key.key == gbkKey) return &key;
    }
    return nullptr;
}

int Linter::LineOfSetting(int block, const std::string &section, const std::string &key) const {
    const OutlineSection *found = FindSection(block, section);
    if (found == nullptr) return 0;
    const OutlineKey *line = LibraryKey(*found, Gbk(key));
    return line != nullptr ? line->line : found->line;
}

}  // namespace lint

std::vector<LintFinding> LintTemplateText(const std::string &text, std::shared_ptr<const PrintTemplate> *loaded) {
    return lint::Linter().Run(text, loaded);
}

int LintStatus(const std::vector<LintFinding> &findings) {
    int status = 0;
    // The status only rises: a warning, an error and a warning give 1, 2 and 2.
    for (const LintFinding &f : findings) status = std::max(status, f.error ? 2 : 1);
    return status;
}

int RunTemplateLint(const std::string &path, std::ostream &out, std::ostream &err) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the type check below
    // then turns it away. Using fstat on the descriptor judges the very file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    std::string reason;
    if (fd < 0) {
        reason = std::generic_category().message(errno);
    } else if (::fstat(fd, &info) != 0) {
        reason = std::generic_category().message(errno);
    } else if (S_ISDIR(info.st_mode)) {
        reason = "it is a directory";
    } else if (!S_ISREG(info.st_mode)) {
        reason = "it is not a regular file";
    }
    std::string text;
    if (reason.empty()) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            // An interrupted read is tried again; other errors set reason, and the part read so
            // far is then not judged.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                reason = std::generic_category().message(errno);
                break;
            }
            text.append(buffer, static_cast<size_t>(n));
            if (text.size() > (1u << 20)) break;  // far beyond any template; enough to judge it
        }
    }
    if (fd >= 0) ::close(fd);
    if (!reason.empty()) {
        err << "invoice-print lint: cannot read the template " << path << ": " << reason << "\n";
        return 2;
    }
    if (text.empty()) {
        out << path << ": error: the file is empty; a template holds three blocks, each ended by a line \"+++end\"\n";
        return 2;
    }
    // Text has no control bytes but line ends and TABs; a program or an image has many.
    size_t control = 0;
    for (unsigned char c : text.substr(0, 4096)) control += (c < 0x20 && c != '\r' && c != '\n' && c != '\t') ? 1 : 0;
    // More than one control byte in twenty means binary: 205 or more in a full 4096 bytes, 6 or
    // more in a text of 100. Bytes from 0x80 up are not counted, so GBK characters do not add to
    // it.
    if (control * 20 > std::min<size_t>(text.size(), 4096)) {
        out << path << ": error: a binary file, not a template (" << control
            << " control bytes in its first 4096); a template is GBK text\n";
        return 2;
    }
    const std::vector<LintFinding> findings = LintTemplateText(text);
    for (const LintFinding &f : findings) {
        out << path;
        if (f.line > 0) out << ":" << f.line;
        out << ": " << (f.error ? "error" : "warning") << ": " << f.text << "\n";
    }
    if (findings.empty()) out << path << ": no problems found\n";
    return LintStatus(findings);
}

}  // namespace invoiceprint

