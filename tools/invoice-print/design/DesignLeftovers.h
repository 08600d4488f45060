// What a designer that was killed leaves behind, cleaned at the next start: the temporary files
// of a save cut short beside the template ("TEMPLATE.tmp-PID-XXXXXX") and its working folders
// ("invoice-print-design-PID-XXXXXX" in the temporary directory). Each name carries the id of
// the process that made it; only those whose process is gone are removed, so a designer still
// running on the same files keeps its own.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNLEFTOVERS_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNLEFTOVERS_H

#include <string>
#include <vector>

namespace invoiceprint {

// The prefix of this process's working folder name: "invoice-print-design-PID-".
std::string DesignWorkPrefix();

// Removes the leftovers of ended designers: temporary files beside templatePath and working
// folders (owned by this user, not symlinks) in tempDir. Returns the names removed.
std::vector<std::string> CleanDesignLeftovers(const std::string &templatePath, const std::string &tempDir);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNLEFTOVERS_H
