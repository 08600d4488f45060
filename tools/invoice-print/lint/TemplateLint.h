// The template checker behind "invoice-print lint": explains, with line numbers, why a print
// template would not load or would print badly. It reads the text with the library's own loader,
// so its verdict on loading is the library's, and adds its own rules on top.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_LINT_TEMPLATELINT_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_LINT_TEMPLATELINT_H

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "lint/LintFinding.h"

namespace invoiceprint {

struct PrintTemplate;

// Every finding for the template text (GBK bytes as read from the file), in line order. With
// loaded, *loaded is the template as the library loads it, from the same one reading of the text,
// or null when the library would not load it.
std::vector<LintFinding> LintTemplateText(const std::string &text,
                                          std::shared_ptr<const PrintTemplate> *loaded = nullptr);

// 0 no findings, 1 warnings only, 2 at least one error.
int LintStatus(const std::vector<LintFinding> &findings);

// Reads the file and writes one line per finding to out ("FILE:LINE: error: ..."), nothing when
// the template is clean. A file that cannot be read is reported on err with status 2.
int RunTemplateLint(const std::string &path, std::ostream &out, std::ostream &err);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_LINT_TEMPLATELINT_H
