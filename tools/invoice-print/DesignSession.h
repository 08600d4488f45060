// The designer's state behind its web page: the one template it edits (read once at start), the
// sample documents and the form scan it was started with. Every request names edits as
// (block, section, key, value) against that text; the session answers with the edited text's
// sections, lint's findings and the page the library composes, and saves the edited text. The
// browser never names a file.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNSESSION_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNSESSION_H

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DesignPreview.h"
#include "TemplateEdit.h"

namespace invoiceprint {

// The answer to one request: an HTTP status and a JSON body.
struct DesignReply {
    int status = 200;
    nlohmann::json body;
};

class DesignSession {
public:
    // gbkText is the template file's content as read at start; workDir a private directory for
    // the composer's files.
    DesignSession(std::string templatePath, std::string gbkText, std::string workDir, HostDocument invoice,
                  HostDocument summary, PngOptions form);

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
};

// Parses the edits of a request body; false with a reason for anything else.
bool ParseDesignEdits(const nlohmann::json &body, std::vector<TemplateEdit> *edits, std::string *error);

// Writes bytes to path through a temporary file in the same directory and a rename, after
// keeping the current file as path + ".bak" the same way; the file's mode is kept. false with a
// one-line reason when any step fails (the template is then as it was).
bool ReplaceFileKeepingBackup(const std::string &path, const std::string &oldBytes, const std::string &bytes,
                              std::string *error);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNSESSION_H
