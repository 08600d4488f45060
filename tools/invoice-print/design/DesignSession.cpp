/*
 * Answers the designer page's requests on one template held in memory as GBK text. A request's
 * edits are parsed, applied to a copy of that text, and the copy is then either described
 * (sections, lint findings, composed picture) or written to disk. The held text changes only after
 * a successful save, so it stays the base for later edits and the bytes the file must still match.
 * Compose, Save and SaveScanPlacement hold the same mutex throughout, as they share the text, the
 * composer and the scan's placement. Files are written through a synced temporary beside the
 * target and take its name by a rename.
 */
#include "design/DesignSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "lint/TemplateLint.h"
#include "lint/TemplateOutline.h"
#include "TextCodec.h"
#include "template/TemplateSchema.h"

namespace invoiceprint {
namespace {

using nlohmann::json;

// The words the page receives for a key's kind. The switch names its cases without a default, and
// the return after it covers a value that is none of them.
const char *KindName(TemplateValueKind kind) {
    switch (kind) {
    case TemplateValueKind::Text: return "text";
    case TemplateValueKind::Int: return "int";
    case TemplateValueKind::Byte: return "byte";
    case TemplateValueKind::Uint16: return "uint16";
    case TemplateValueKind::Order: return "order";
    case TemplateValueKind::Command: return "command";
    }
    return "text";
}

// Works as KindName does, for a section's role; a value outside the cases is reported as a plain
// element.
const char *RoleName(TemplateSectionRole role) {
    switch (role) {
    case TemplateSectionRole::Properties: return "properties";
    case TemplateSectionRole::Element: return "element";
    case TemplateSectionRole::Details: return "details";
    case TemplateSectionRole::Commands: return "commands";
    case TemplateSectionRole::SummaryProperties: return "summary-properties";
    }
    return "element";
}

// Each three bytes become one 24-bit group, read out as four 6-bit indexes, with "=" where input
// ran out. The single byte 0x4D gives the group 0x4D0000, the indexes 19 and 16, and so "TQ==".
std::string Base64(const std::string &bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 3 bytes need 4 characters, 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to uint8_t matters: where char is signed, a byte from 0x80 up would widen to a
        // negative number and set bits that belong to its neighbours.
        uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 2]);
        out += alphabet[(group >> 18) & 63];
        out += alphabet[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
    }
    return out;
}

// The schema's sections of each block with the values the text gives them (the first key line
// of exactly that name, as the editor changes it), and where each section stands.
json Blocks(const TemplateOutline &outline) {
    json blocks = json::array();
    // The result has three blocks even when the text holds fewer. For one that the outline lacks,
    // block stays null and its sections and keys are listed as not present.
    for (int b = 0; b < 3; ++b) {
        json sections = json::array();
        const OutlineBlock *block = b < static_cast<int>(outline.blocks.size()) ? &outline.blocks[static_cast<size_t>(b)] : nullptr;
        const TemplateBlockSchema table = BlockSections(b);
        for (size_t s = 0; s < table.count; ++s) {
            const TemplateSection &schema = table.sections[s];
            const OutlineSection *found = nullptr;
            if (block != nullptr) {
                // Stops at the first section of the name because FindKey in TemplateEdit.cpp does
                // the same; the value shown must be the one an edit would replace.
                for (const OutlineSection &section : block->sections) {
                    if (section.name == schema.name) {
                        found = &section;
                        break;
                    }
                }
            }
            json keys = json::array();
            for (size_t k = 0; k < schema.keyCount; ++k) {
                const TemplateKey &key = schema.keys[k];
                // Names are compared in GBK, as the outline holds them, and turned into UTF-8 only
                // for the reply, since JSON text must be UTF-8. "line" is added only for a key
                // that was found.
                json entry = {{"name", GbkToUtf8Text(key.name)}, {"kind", KindName(key.kind)}, {"present", false}, {"value", ""}};
                if (found != nullptr) {
                    for (const OutlineKey &line : found->keys) {
                        if (line.key != key.name) continue;
                        entry["present"] = true;
                        entry["value"] = GbkToUtf8Text(line.value);
                        entry["line"] = line.line;
                        break;
                    }
                }
                keys.push_back(entry);
            }
            json section = {{"name", GbkToUtf8Text(schema.name)}, {"role", RoleName(schema.role)}, {"present", found != nullptr},
                            {"keys", keys}};
            if (found != nullptr) section["line"] = found->line;
            sections.push_back(section);
        }
        blocks.push_back({{"sections", sections}});
    }
    return blocks;
}

// Lint's findings, each with the block and section its line falls in, so the page can select
// the field a message is about.
json Findings(const std::string &text, const TemplateOutline &outline) {
    json findings = json::array();
    for (const LintFinding &finding : LintTemplateText(text)) {
        json entry = {{"line", finding.line}, {"error", finding.error}, {"text", finding.text}};
        for (size_t b = 0; b < outline.blocks.size(); ++b) {
            const OutlineBlock &block = outline.blocks[b];
            if (finding.line < block.firstLine || (block.markerLine != 0 && finding.line > block.markerLine)) continue;
            entry["block"] = static_cast<int>(b);
            // Runs on without a break so that the last section starting at or before the finding's
            // line wins; this relies on sections standing in line order. A finding above the first
            // header gets a block but no section.
            for (const OutlineSection &section : block.sections) {
                if (section.line <= finding.line) entry["section"] = GbkToUtf8Text(section.name);
            }
            break;
        }
        findings.push_back(entry);
    }
    return findings;
}

// An empty file counts as read: copying nothing marks only the string stream as failed, and the
// result is taken from the file stream. The bytes come back unconverted, which the exact
// comparisons with the designer's text need.
bool ReadWholeFile(const std::string &path, std::string *bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream data;
    data << in.rdbuf();
    *bytes = data.str();
    return !in.bad();
}

// Owns a descriptor.
class Descriptor {
public:
    // Takes over fd; a negative one, from a failed open, is allowed and is not closed.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same number twice, and by then the number could belong to a file
    // opened elsewhere in the process.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    // Closes now, so a failed close (a full disk may show only here) is seen.
    bool Close() {
        // The member is cleared before closing, so the destructor does not close again, even after
        // a failure: Linux releases the number either way.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// errno is read by the caller before the message is put together, since building it may change it.
std::string SystemReason(int code, const std::string &what) { return what + ": " + std::generic_category().message(code); }

// Writes bytes to a new temporary file beside path, synced, with the given mode; its name in
// *temporary. The name carries this process's id, so the next start can tell a killed save's
// leftover from a running designer's.
bool WriteTemporary(const std::string &path, const std::string &bytes, mode_t mode, std::string *temporary,
                    std::string *error) {
    // The file lies in the target's own directory because a rename cannot cross file systems.
    // mkstemp writes the final name over the X's, so name must be a writable string of its own.
    std::string name = path + ".tmp-" + std::to_string(::getpid()) + "-XXXXXX";
    Descriptor fd(::mkstemp(name.data()));
    // On this return *temporary is still unset, while later failures leave it filled. Callers test
    // it for empty to know whether there is a file to remove.
    if (fd.get() < 0) {
        const int code = errno;
        *error = SystemReason(code, "cannot create a file beside " + path);
        return false;
    }
    *temporary = name;
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked, so the loop goes on from done until everything
        // is written; one interrupted by a signal is simply tried again.
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int code = errno;
            *error = SystemReason(code, "cannot write " + name);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // mkstemp creates the file readable by its owner only, hence the fchmod. The first failing
    // step ends the chain, so errno is that step's, and it is copied before the descriptor's
    // destructor can run another close.
    if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0 || !fd.Close()) {
        const int code = errno;
        *error = SystemReason(code, "cannot write " + name);
        return false;
    }
    return true;
}

// The part before the last slash: "/a/t" gives "/a", "/t" gives "/" instead of an empty name, and
// "t" gives "." for the working directory.
std::string DirectoryOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

SaveResult ReplaceFileKeepingBackup(const std::string &path, const std::string &oldBytes, const std::string &bytes,
                                    std::string *error, const std::function<void()> &beforeReplace) {
    struct stat info;
    // Keeps the permission bits and drops the file type bits that st_mode also carries; a path
    // that cannot be examined gets 0644.
    const mode_t mode = ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    std::string newTemp;
    // The new text is complete on disk before the name changes, so a crash at any point leaves
    // the template either as it was or as saved, never half written.
    if (!WriteTemporary(path, bytes, mode, &newTemp, error)) {
        // The name is empty only when the temporary file could not be created at all.
        if (!newTemp.empty()) ::unlink(newTemp.c_str());
        return SaveResult::Failed;
    }
    // The hook is optional, and calling an empty std::function would throw.
    if (beforeReplace) beforeReplace();
    // The new file and the template trade names in one step; the file that was the template an
    // instant before is then compared with what the designer read. Whatever another program
    // wrote meanwhile, through the slow sync or up to that instant, is seen there and the trade is
    // undone, so no edit is lost while the save says saved.
    const std::string backup = path + ".bak";
    if (::renameat2(AT_FDCWD, newTemp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        std::string replaced;
        // Since the trade, newTemp names the file that was the template, so reading it shows what
        // the new text displaced. A file that cannot be read is treated as changed.
        if (!ReadWholeFile(newTemp, &replaced) || replaced != oldBytes) {
            ::renameat2(AT_FDCWD, newTemp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
            ::unlink(newTemp.c_str());
            *error = path + " changed on disk while it was being saved";
            return SaveResult::ChangedMeanwhile;
        }
        // The rename replaces an earlier backup, so just the text before the latest changed save
        // is kept.
        if (::rename(newTemp.c_str(), backup.c_str()) != 0) {
            const int code = errno;
            ::unlink(newTemp.c_str());
            *error = "saved, but the old file could not be kept: " + SystemReason(code, backup);
            return SaveResult::Failed;
        }
    } else {
        // A file system that cannot trade names: the check runs as late as it can, and the old
        // text is kept by copy.
        std::string current, backupTemp;
        // Trading names needs both to exist, so a template deleted meanwhile also arrives here; it
        // cannot be read and is reported as changed.
        if (!ReadWholeFile(path, &current) || current != oldBytes) {
            ::unlink(newTemp.c_str());
            *error = path + " changed on disk while it was being saved";
            return SaveResult::ChangedMeanwhile;
        }
        // The order keeps the old text reachable: the backup is complete under its own name before
        // the new text takes the template's. The first step to fail stops the rest.
        if (!WriteTemporary(path, oldBytes, mode, &backupTemp, error) ||
            ::rename(backupTemp.c_str(), backup.c_str()) != 0 || ::rename(newTemp.c_str(), path.c_str()) != 0) {
            const int code = errno;
            // If the backup already has its final name, the temporary name is gone and this unlink
            // finds nothing to remove.
            if (!backupTemp.empty()) ::unlink(backupTemp.c_str());
            ::unlink(newTemp.c_str());
            // WriteTemporary fills in its own reason, so an empty one means a rename failed. This
            // relies on the caller passing an empty string.
            if (error->empty()) *error = SystemReason(code, "cannot replace " + path);
            return SaveResult::Failed;
        }
    }
    // Syncing the file stored its content, but its name lives in the directory, which needs a sync
    // of its own. A directory that cannot be opened does not turn the finished save into a
    // failure.
    Descriptor directory(::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) ::fsync(directory.get());  // the renames themselves reach the disk
    return SaveResult::Saved;
}

// Edits are appended as they are read, so after a false return *edits may hold the ones before the
// bad entry and must not be used.
bool ParseDesignEdits(const json &body, std::vector<TemplateEdit> *edits, std::string *error) {
    if (!body.is_object() || !body.contains("edits") || !body["edits"].is_array()) {
        *error = "the request needs an object with an \"edits\" array";
        return false;
    }
    for (const json &entry : body["edits"]) {
        // Each contains() stands before the lookup of the same name, because operator[] on a const
        // JSON object requires the key to exist.
        if (!entry.is_object() || !entry.contains("block") || !entry["block"].is_number_integer() ||
            !entry.contains("section") || !entry["section"].is_string() || !entry.contains("key") ||
            !entry["key"].is_string() || !entry.contains("value") || !entry["value"].is_string()) {
            *error = "every edit needs an integer \"block\" and texts \"section\", \"key\" and \"value\"";
            return false;
        }
        // Read as long long so the range is checked before narrowing: 4294967296 cut to a 32-bit
        // int would be 0 and pass as the first block.
        const auto block = entry["block"].get<long long>();
        if (block < 0 || block > 2) {
            *error = "a block is 0, 1 or 2";
            return false;
        }
        edits->push_back({static_cast<int>(block), entry["section"].get<std::string>(), entry["key"].get<std::string>(),
                          entry["value"].get<std::string>()});
    }
    return true;
}

// gbkText must be the file's exact bytes. Save compares the file with it, so even converted line
// ends would make each save answer 409.
DesignSession::DesignSession(std::string templatePath, std::string gbkText, std::string workDir,
                             HostDocument invoice, HostDocument summary, PngOptions form, ScanPlacement scan)
    : templatePath_(std::move(templatePath)),
      text_(std::move(gbkText)),
      composer_(std::move(workDir), std::move(invoice), std::move(summary), std::move(form)),
      scan_(std::move(scan)) {}

// Appended to the whole name, extension included, so templates that differ only in their extension
// keep separate placements.
std::string ScanSideFile(const std::string &templatePath) { return templatePath + ".design.json"; }

// Parsing with exceptions off turns broken JSON into a discarded value, which is no object and so
// ends in the same false as a wrong field.
bool ReadScanSideFile(const std::string &sidePath, ScanPlacement *placement) {
    std::string bytes;
    if (!ReadWholeFile(sidePath, &bytes)) return false;
    const json side = json::parse(bytes, nullptr, false);
    // Everything is tested before the first assignment below, which is what keeps *placement whole
    // on failure. A scale of 0 or less is refused too.
    if (!side.is_object() || !side.contains("form") || !side["form"].is_string() || !side.contains("x") ||
        !side["x"].is_number() || !side.contains("y") || !side["y"].is_number() || !side.contains("scale") ||
        !side["scale"].is_number() || !(side["scale"].get<double>() > 0)) {
        return false;
    }
    placement->path = side["form"].get<std::string>();
    placement->x = side["x"].get<double>();
    placement->y = side["y"].get<double>();
    placement->scale = side["scale"].get<double>();
    return true;
}

// Locks because it changes the placement that Describe reports. The body is checked before the
// scan, so a malformed request gets 400 even when there is no scan.
DesignReply DesignSession::SaveScanPlacement(const std::string &requestBody) {
    std::lock_guard<std::mutex> lock(mutex_);
    const json body = json::parse(requestBody, nullptr, false);
    // True for a number whose size is below 100000: 99999.5 passes, 100000 does not. A body that
    // is not an object, or not JSON at all, fails here too, so no separate parse check is needed.
    const auto finite = [&](const char *name) {
        return body.is_object() && body.contains(name) && body[name].is_number() &&
               std::isfinite(body[name].get<double>()) && std::fabs(body[name].get<double>()) < 100000;
    };
    if (!finite("x") || !finite("y") || !finite("scale") || !(body["scale"].get<double>() > 0)) {
        return {400, {{"reason", "the scan's placement needs numbers \"x\", \"y\" and a positive \"scale\""}}};
    }
    if (scan_.png.empty()) return {409, {{"reason", "the designer was started without a scan"}}};
    const json side = {{"form", scan_.path},
                       {"x", body["x"].get<double>()},
                       {"y", body["y"].get<double>()},
                       {"scale", body["scale"].get<double>()}};
    const std::string path = ScanSideFile(templatePath_);
    std::string temporary, error;
    // The side file is the designer's own: replaced without a backup, still never half written.
    if (!WriteTemporary(path, side.dump(2) + "\n", 0644, &temporary, &error) ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        // Copied before unlink, which may set errno itself. The number is used only when the
        // rename failed, since a failed WriteTemporary has already given its reason.
        const int code = errno;
        if (!temporary.empty()) ::unlink(temporary.c_str());
        if (error.empty()) error = SystemReason(code, "cannot replace " + path);
        return {500, {{"reason", "the scan's placement was not kept: " + error}}};
    }
    // The session's copy follows only once the side file is in place, so after a failed write both
    // still hold the old placement.
    scan_.x = side["x"].get<double>();
    scan_.y = side["y"].get<double>();
    scan_.scale = side["scale"].get<double>();
    return {200, {{"kept", true}}};
}

namespace {

// The request body as JSON, or a 400 reply.
bool ParseBody(const std::string &requestBody, json *body, DesignReply *reply) {
    *body = json::parse(requestBody, nullptr, false);
    // Any valid JSON passes, even a bare number; ParseDesignEdits refuses what is not an object.
    if (body->is_discarded()) {
        *reply = {400, {{"reason", "the request body is not JSON"}}};
        return false;
    }
    return true;
}

// Tells a malformed request (400) from a well-formed edit that the template cannot take (422).
// Edits are applied in order, each to the result of the one before, and *edited is set only when
// all succeed; text itself is not touched.
bool EditedText(const std::string &text, const json &body, std::string *edited, DesignReply *reply) {
    std::vector<TemplateEdit> edits;
    std::string error;
    if (!ParseDesignEdits(body, &edits, &error)) {
        *reply = {400, {{"reason", error}}};
        return false;
    }
    if (!ApplyTemplateEdits(text, edits, edited, &error)) {
        *reply = {422, {{"reason", error}}};
        return false;
    }
    return true;
}

}  // namespace

// The caller must already hold mutex_, which cannot be locked twice by one thread. A template that
// does not load still gets status 200, with the trouble told in "loads", "failure" and the
// findings, so the page can go on showing the fields.
DesignReply DesignSession::Describe(const std::string &text, int block) {
    // Sections and findings share this outline, so their line numbers refer to the same text.
    const TemplateOutline outline = OutlineTemplateText(text);
    const DesignPreview preview = composer_.Compose(text, block);
    json picture = {{"loads", preview.loads},
                    {"failure", preview.failure},
                    {"messages", preview.messages},
                    {"width", preview.width},
                    {"height", preview.height},
                    {"lineLeft", preview.lineLeft},
                    {"formTop", preview.formTop},
                    {"lineSpacing", preview.lineSpacing},
                    {"copyTops", preview.copyTops},
                    {"copyHeights", preview.copyHeights},
                    {"pixelsPerUnit", kDesignPixelsPerUnit},
                    {"unitsPerColumn", kSingleByteWidth}};
    // "png" is left out, not sent empty, when nothing was drawn. As a data URL the picture travels
    // inside the reply and needs no second request.
    if (!preview.png.empty()) picture["png"] = "data:image/png;base64," + Base64(preview.png);
    // Only the scan's presence and placement go out here; its bytes are available through
    // ScanImage.
    json form = {{"present", !scan_.png.empty()}, {"x", scan_.x}, {"y", scan_.y}, {"scale", scan_.scale}};
    return {200,
            {{"block", block}, {"blocks", Blocks(outline)}, {"findings", Findings(text, outline)}, {"preview", picture},
             {"scan", form}}};
}

// Leaves text_ as it is and remembers no edits, so each request must carry every edit made since
// the last save, not just the newest.
DesignReply DesignSession::Compose(const std::string &requestBody) {
    std::lock_guard<std::mutex> lock(mutex_);
    json body;
    DesignReply reply;
    if (!ParseBody(requestBody, &body, &reply)) return reply;
    int block = 0;
    if (body.is_object() && body.contains("block")) {
        // The range is tested on the long long for the same reason as in ParseDesignEdits; only
        // then is it read as an int. Without a "block" the invoice, block 0, is shown.
        if (!body["block"].is_number_integer() || body["block"].get<long long>() < 0 || body["block"].get<long long>() > 2) {
            return {400, {{"reason", "a block is 0, 1 or 2"}}};
        }
        block = body["block"].get<int>();
    }
    std::string edited;
    if (!EditedText(text_, body, &edited, &reply)) return reply;
    return Describe(edited, block);
}

// Saving: the edits are applied to the text read at start (or last saved); the library must
// load the result; the file must still hold what the designer read, so an edit made meanwhile in
// another editor is never overwritten; then the old file becomes TEMPLATE.bak and the new text
// replaces it, each through a temporary file and a rename.
DesignReply DesignSession::Save(const std::string &requestBody) {
    std::lock_guard<std::mutex> lock(mutex_);
    json body;
    DesignReply reply;
    if (!ParseBody(requestBody, &body, &reply)) return reply;
    std::string edited;
    if (!EditedText(text_, body, &edited, &reply)) return reply;

    // Composing is how the library is made to load the text. Only loads is used; the picture is
    // dropped.
    const DesignPreview check = composer_.Compose(edited, 0);
    if (!check.loads) {
        std::string reason = "not saved: the library does not load this template";
        json errors = json::array();
        for (const LintFinding &finding : LintTemplateText(edited)) {
            if (!finding.error) continue;
            errors.push_back({{"line", finding.line}, {"text", finding.text}});
        }
        // Lint may find no error in a text the library refuses; the reason then stays general.
        // Otherwise it quotes the first error, and "errors" carries them all.
        if (!errors.empty()) {
            reason += " (line " + std::to_string(errors[0]["line"].get<int>()) + ": " +
                      errors[0]["text"].get<std::string>() + ")";
        }
        return {422, {{"saved", false}, {"reason", reason}, {"errors", errors}}};
    }
    std::string onDisk;
    // Runs even when the edits change nothing, so a file altered elsewhere gives 409 in that case
    // too. ReplaceFileKeepingBackup compares once more around the replacement itself.
    if (!ReadWholeFile(templatePath_, &onDisk) || onDisk != text_) {
        return {409, {{"saved", false},
                      {"reason", "not saved: " + templatePath_ +
                                     " changed on disk since the designer read it; start the designer again"}}};
    }
    std::string error;
    // With nothing changed no file is written, so the backup still holds the text from before the
    // last real change instead of a copy of the current one.
    if (edited != text_) {
        const SaveResult result = ReplaceFileKeepingBackup(templatePath_, text_, edited, &error, beforeReplace_);
        if (result == SaveResult::ChangedMeanwhile) {
            return {409, {{"saved", false}, {"reason", "not saved: " + error + "; start the designer again"}}};
        }
        if (result != SaveResult::Saved) return {500, {{"saved", false}, {"reason", "not saved: " + error}}};
    }
    // Must be worked out before text_ takes the edited text, after which the two are always equal.
    const bool changed = edited != text_;
    // From here the saved text is the base for new edits and what the next save expects on disk.
    text_ = edited;
    int warnings = 0;
    // Counts only findings that are not errors. Lint errors do not stop a save when the library
    // loads the text, and they are not part of this number.
    for (const LintFinding &finding : LintTemplateText(edited)) warnings += finding.error ? 0 : 1;
    return {200, {{"saved", true}, {"changed", changed}, {"warnings", warnings}}};
}

}  // namespace invoiceprint
