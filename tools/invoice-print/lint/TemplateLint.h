// The template checker behind "invoice-print lint": explains, with line numbers, why a print
// template would not load or would print badly. It reads the text with the library's own loader,
// so its verdict on loading is the library's, and adds its own rules on top.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_LINT_TEMPLATELINT_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_LINT_TEMPLATELINT_H

#include <iosfwd>
#include <string>
#include <vector>

namespace invoiceprint {

struct LintFinding {
    int line = 0;        // 1-based; 0 for the file as a whole
    bool error = false;  // error: the template does not load, or a print fails or reads a wrong value
    std::string text;    // UTF-8, one line
};

// Every finding for the template text (GBK bytes as read from the file), in line order.
std::vector<LintFinding> LintTemplateText(const std::string &text);

// 0 no findings, 1 warnings only, 2 at least one error.
int LintStatus(const std::vector<LintFinding> &findings);

// Reads the file and writes one line per finding to out ("FILE:LINE: error: ..."), nothing when
// the template is clean. A file that cannot be read is reported on err with status 2.
int RunTemplateLint(const std::string &path, std::ostream &out, std::ostream &err);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_LINT_TEMPLATELINT_H
