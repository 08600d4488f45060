// The designer's state behind its web page: the one template it edits (read once at start), the
// sample documents and the form scan it was started with. Every request names edits as
// (block, section, key, value) against that text; the session answers with the edited text's
// sections, lint's findings and the page the library composes, and saves the edited text. The
// browser never names a file.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNSESSION_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNSESSION_H

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "design/DesignPreview.h"
#include "design/TemplateEdit.h"

namespace invoiceprint {

// The answer to one request: an HTTP status and a JSON body.
struct DesignReply {
    int status = 200;
    nlohmann::json body;
};

// The scanned blank form the page lays under the picture: its PNG file's bytes (empty: none),
// where its top left corner lies (motion units from the line start and the form's top) and its
// scale (motion units per scan pixel).
struct ScanPlacement {
    std::string png;
    std::string path;  // the scan's file, as the side file names it
    double x = 0;
    double y = 0;
    double scale = 1.0;
};

// The side file beside a template that keeps the scan and its placement for the next start.
std::string ScanSideFile(const std::string &templatePath);

// Reads the side file into *placement (path, x, y, scale; not the PNG). false when there is
// none or it cannot be read as such; *placement is then untouched.
bool ReadScanSideFile(const std::string &sidePath, ScanPlacement *placement);

class DesignSession {
public:
    // templatePath is the file saved to (a symlink's target, resolved by the caller); gbkText its
    // content as read at start; workDir a private directory for the composer's files.
    DesignSession(std::string templatePath, std::string gbkText, std::string workDir, HostDocument invoice,
                  HostDocument summary, PngOptions form, ScanPlacement scan = ScanPlacement());

    // The scan's bytes, empty without one.
    const std::string &ScanImage() const { return scan_.png; }

    // {"x", "y", "scale"}: keeps the scan's placement in the side file beside the template. 400
    // for anything else or a scale that is not positive, 409 without a scan, 500 when it cannot
    // be written.
    DesignReply SaveScanPlacement(const std::string &requestBody);

    // For tests: runs after a save's new text is on disk and before it takes the template's
    // name, the moment another program's edit is hardest to see.
    void SetBeforeReplace(std::function<void()> hook) { beforeReplace_ = std::move(hook); }

    // {"block": 0..2, "edits": [{"block", "section", "key", "value"}, ...]}: the edited text's
    // sections, findings and preview. 400 for a body that is not such an object, 422 with a
    // reason when an edit cannot be applied.
    DesignReply Compose(const std::string &requestBody);

    // {"edits": [...]}: writes the edited template (see Save in the .cpp for the steps). 422 with
    // the reason when the library would not load it, 409 when the file changed on disk meanwhile,
    // 500 when it could not be written; the file is then unchanged.
    DesignReply Save(const std::string &requestBody);

private:
    DesignReply Describe(const std::string &text, int block);

    std::mutex mutex_;  // one request at a time: the library keeps one template per process
    std::string templatePath_;
    std::string text_;  // the file's content as last read or written
    PreviewComposer composer_;
    ScanPlacement scan_;
    std::function<void()> beforeReplace_;
};

// Parses the edits of a request body; false with a reason for anything else.
bool ParseDesignEdits(const nlohmann::json &body, std::vector<TemplateEdit> *edits, std::string *error);

enum class SaveResult { Saved, ChangedMeanwhile, Failed };

// Writes bytes to path through a synced temporary file in the same directory that then trades
// names with path; the file it replaced becomes path + ".bak" and the mode is kept. When that
// file no longer holds oldBytes (another program wrote it meanwhile, up to the instant of the
// trade), the trade is undone: ChangedMeanwhile. Failed with a one-line reason when a step fails.
// Either way but Saved, the template is as it was. beforeReplace runs between the two steps.
SaveResult ReplaceFileKeepingBackup(const std::string &path, const std::string &oldBytes, const std::string &bytes,
                                    std::string *error, const std::function<void()> &beforeReplace = nullptr);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNSESSION_H
