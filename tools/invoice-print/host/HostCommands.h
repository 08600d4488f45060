// The subcommands that drive the library: print, check, summary and the device commands.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_HOSTCOMMANDS_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_HOSTCOMMANDS_H

#include <iosfwd>

#include "cli/CommandLine.h"

namespace invoiceprint {

// Runs one parsed command line (not lint, not view). Results go to out in UTF-8, one fact a line;
// the reason for a failure goes to err as one line. Returns kExitOk, kExitFailed or kExitUsage.
int RunHostCommand(const CommandLine &line, std::ostream &out, std::ostream &err);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_HOSTCOMMANDS_H
