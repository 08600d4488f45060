// The table of invoice-print's subcommands (see Subcommand in cli/CommandLine.h): what each is
// called, takes and says in its help, and the function that runs it.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_SUBCOMMANDS_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_SUBCOMMANDS_H

#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace invoiceprint {

// In the order the tool's help lists them.
const std::vector<Subcommand> &Subcommands();

// True when name is one of the subcommands.
bool IsCommandName(const std::string &name);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_SUBCOMMANDS_H
