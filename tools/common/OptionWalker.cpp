/*
 * Walks a command line one argument at a time. Next classifies an argument and stores its name and
 * any inline value; TakeValue then gives that value or consumes the following argument, advancing
 * the shared next_ so that Next passes over it. The arguments are held by reference and must
 * outlive the walker.
 */
#include "OptionWalker.h"

#include <cctype>

namespace invoiceprint {

const CommandOption *FindOption(const std::vector<CommandOption> &options, const std::string &name) {
    for (const CommandOption &option : options) {
        if (option.name[0] != '\0' && name == option.name) return &option;
    }
    return nullptr;
}

OptionWalker::OptionWalker(const std::vector<std::string> &args, OptionStyle style) : args_(args), style_(style) {}

bool OptionWalker::Next() {
    const bool tool = style_ == OptionStyle::Tool;
    while (next_ < args_.size()) {
        const std::string &arg = args_[next_++];
        if (tool && !ended_ && arg == "--") {
            ended_ = true;
            continue;
        }
        // A negative number is an argument ("feed -3" is refused as a number, not as an option).
        option_ = !ended_ && arg.size() > 1 && arg[0] == '-' &&
                  !(tool && std::isdigit(static_cast<unsigned char>(arg[1])));
        // "-n=5" gives the name "-n" in Tool style but stays whole in Command style.
        const size_t equals = option_ && (tool || arg.compare(0, 2, "--") == 0) ? arg.find('=') : std::string::npos;
        inline_ = equals != std::string::npos;
        name_ = arg.substr(0, equals);
        value_ = inline_ ? arg.substr(equals + 1) : std::string();
        return true;
    }
    return false;
}

bool OptionWalker::TakeValue(std::string *value) {
    if (inline_) {
        *value = value_;
        return true;
    }
    if (next_ >= args_.size()) return false;
    *value = args_[next_++];
    return true;
}

}  // namespace invoiceprint
