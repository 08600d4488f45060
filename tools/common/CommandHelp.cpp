/*
 * Builds a command's help by joining its table texts in order; of these, only the synopsis may be
 * null.
 */
#include "CommandHelp.h"

namespace invoiceprint {

std::string HelpText(const CommandHelp &help, const std::string &synopsis) {
    std::string text = (help.synopsis != nullptr ? std::string(help.synopsis) : synopsis) + help.intro;
    for (const CommandOption &option : help.options) text += option.help;
    return text + help.notes;
}

}  // namespace invoiceprint
