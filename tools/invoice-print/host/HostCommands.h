// The subcommands that drive the library: print, summary, check and the device commands (init,
// test-line, feed, reverse-feed, tear-offset, probe, status). Each runs one parsed command line:
// results go to out in UTF-8, one fact a line (or one JSON object with --json); the reason for
// a failure goes to err as one line. Each returns kExitOk, kExitFailed, kExitUsage, kExitLibrary
// or (print, stopped by Ctrl-C) kExitInterrupted.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_HOSTCOMMANDS_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_HOSTCOMMANDS_H

#include <iosfwd>

#include "cli/CommandLine.h"

namespace invoiceprint {

int RunPrintCommand(const CommandLine &line, std::ostream &out, std::ostream &err);
int RunSummaryCommand(const CommandLine &line, std::ostream &out, std::ostream &err);
int RunCheckCommand(const CommandLine &line, std::ostream &out, std::ostream &err);
// line.command names which device command.
int RunDeviceCommand(const CommandLine &line, std::ostream &out, std::ostream &err);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_HOSTCOMMANDS_H
