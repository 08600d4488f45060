// One finding of the template checker: what lint says of one line of a print template.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_LINT_LINTFINDING_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_LINT_LINTFINDING_H

#include <string>

namespace invoiceprint {

struct LintFinding {
    int line = 0;        // 1-based; 0 for the file as a whole
    bool error = false;  // error: the template does not load, or a print fails or reads a wrong value
    std::string text;    // UTF-8, one line
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_LINT_LINTFINDING_H
