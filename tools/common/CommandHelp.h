// The help of a command as its table entry gives it: the synopsis, what the command does, its
// options in the order the help lists them, and what follows them.
#ifndef INVOICEPRINT_TOOLS_COMMON_COMMANDHELP_H
#define INVOICEPRINT_TOOLS_COMMON_COMMANDHELP_H

#include <string>
#include <vector>

#include "OptionWalker.h"

namespace invoiceprint {

struct CommandHelp {
    const char *synopsis;  // the usage lines and the blank line after them; null: made from the
                           // command's name, arguments and summary (see UsageText)
    const char *intro;
    std::vector<CommandOption> options;
    const char *notes;
};

// synopsis (given as synopsis when help.synopsis is null), intro, the options' lines and notes.
std::string HelpText(const CommandHelp &help, const std::string &synopsis = std::string());

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_COMMON_COMMANDHELP_H
