// The options a command takes, and the one walk over a command line that every parser of the
// tool makes: each argument is an option (its "=VALUE" split off) or a positional, and an
// option's value is the inline one or the next argument. The walker only says what it found;
// each command words its own refusals.
#ifndef INVOICEPRINT_TOOLS_COMMON_OPTIONWALKER_H
#define INVOICEPRINT_TOOLS_COMMON_OPTIONWALKER_H

#include <cstddef>
#include <string>
#include <vector>

namespace invoiceprint {

// One option of a command: its name, whether it takes a value, and its lines in the command's
// help. An entry with an empty name is a heading: help text between options, taken by no parser.
struct CommandOption {
    const char *name;
    bool takesValue;
    const char *help;
};

// The entry of options named name; null for none (a heading is never found).
const CommandOption *FindOption(const std::vector<CommandOption> &options, const std::string &name);

// How a command line marks its options.
enum class OptionStyle {
    // The tool's own line: "--" ends the options, "-3" is a number, not an option, and "=VALUE"
    // is split off any option.
    Tool,
    // A command's own line (design, view, serve): every argument of two or more characters that
    // starts with "-" is an option, and "=VALUE" is split off only after "--".
    Command,
};

class OptionWalker {
public:
    OptionWalker(const std::vector<std::string> &args, OptionStyle style);

    // Moves to the next argument; false when none is left.
    bool Next();
    // The current argument is an option (else a positional).
    bool IsOption() const { return option_; }
    // The option's name without its "=VALUE", or the positional as given.
    const std::string &Name() const { return name_; }
    // The option was given as "--name=VALUE".
    bool HasInlineValue() const { return inline_; }
    // The option's value: the inline one, else the next argument as it stands (which the walk
    // then passes over). false with *value untouched when there is neither.
    bool TakeValue(std::string *value);

private:
    const std::vector<std::string> &args_;
    OptionStyle style_;
    size_t next_ = 0;
    bool ended_ = false;  // "--" was seen
    bool option_ = false;
    bool inline_ = false;
    std::string name_;
    std::string value_;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_COMMON_OPTIONWALKER_H
