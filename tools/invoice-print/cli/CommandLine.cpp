/*
 * Turns the tool's arguments into a CommandLine and writes its help, both from the same table of
 * subcommands. Parsing takes two passes because options may stand before the command: the walk
 * stores values and notes which options were given, and once the command is known those options
 * and the argument count are tested against its entry. Rules between options come last. The first
 * failure ends the parse with a single reason, and no file is opened on the way.
 */
#include "cli/CommandLine.h"

#include <algorithm>

#ifndef IP_VERSION
// Used when the build defines no version; a definition must expand to a string, since VersionText
// appends it to one.
#define IP_VERSION "unknown"
#endif

namespace invoiceprint {
namespace {

// The options every command the tool's parser reads takes; its help lists them last.
const std::vector<CommandOption> kSharedOptions = {
    {"--library", true, "  --library PATH    the libinvoiceprint.so to load\n"},
    {"--help", false, "  --help            this text\n"}};

// The option name among the options the tool's parser reads: the shared ones and those of every
// command without a parser of its own. Null for none.
const CommandOption *ToolOption(const std::vector<Subcommand> &commands, const std::string &name) {
    // The shared options win, then the first command in table order that lists the name. Commands
    // that share an option name must agree on whether it takes a value, because the first entry
    // decides for all of them.
    const CommandOption *found = FindOption(kSharedOptions, name);
    for (const auto &command : commands) {
        if (found == nullptr && command.runOwn == nullptr) found = FindOption(command.help.options, name);
    }
    return found;
}

// Where the value of an option that takes one goes.
std::string *ValueField(CommandLine *line, const std::string &name) {
    // Names not tested here fall through to count, so a new option with a value needs a line of
    // its own or it would overwrite --count.
    if (name == "--library") return &line->library;
    if (name == "--template") return &line->templatePath;
    if (name == "--device") return &line->device;
    if (name == "--capture") return &line->capture;
    if (name == "--preview") return &line->preview;
    if (name == "--confirm") return &line->confirm;
    return &line->count;
}

// The same fall-through as in ValueField: a flag without a line here would set force.
bool *FlagField(CommandLine *line, const std::string &name) {
    if (name == "--allow-empty") return &line->allowEmpty;
    if (name == "--allow-no-date") return &line->allowNoDate;
    if (name == "--allow-no-fiscal-code") return &line->allowNoFiscalCode;
    if (name == "--allow-no-machine-no") return &line->allowNoMachineNo;
    if (name == "--allow-total-mismatch") return &line->allowTotalMismatch;
    if (name == "--split") return &line->split;
    if (name == "--json") return &line->json;
    return &line->force;
}

}  // namespace

// The match is exact, and the result points into commands, so it lasts only while that vector is
// unchanged.
const Subcommand *FindSubcommand(const std::vector<Subcommand> &commands, const std::string &name) {
    for (const auto &command : commands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

bool ParseCommandLine(const std::vector<Subcommand> &commands, const std::vector<std::string> &argv,
                      CommandLine *out, std::string *error) {
    *out = CommandLine();
    // Filled with names only; a repeated option stands here twice, which the later tests do not
    // mind.
    std::vector<std::string> given;  // options seen, to test against the subcommand
    OptionWalker walker(argv, OptionStyle::Tool);
    while (walker.Next()) {
        const std::string &name = walker.Name();
        if (!walker.IsOption()) {
            // The first word is the command and later ones are its arguments, so in "print help"
            // the word "help" is an argument.
            if (!out->command.empty()) {
                out->args.push_back(name);
            } else if (name == "help") {
                out->help = true;
                // "help print" asks for the help of print. The result is ignored because a bare
                // "help" is valid and asks for the tool's own help.
                walker.TakeValue(&out->command);
            } else {
                out->command = name;
            }
            continue;
        }
        // Handled ahead of the table, which has no -h or --version, and kept out of given, so no
        // command has to list them.
        if (name == "--help" || name == "-h" || name == "--version") {
            if (walker.HasInlineValue()) {
                *error = "unknown option " + name;
                return false;
            }
            (name == "--version" ? out->version : out->help) = true;
            continue;
        }
        // The command may not be known yet, so this accepts an option of any command the tool
        // parses; whether this command takes it is settled after the walk.
        const CommandOption *option = ToolOption(commands, name);
        // A flag given a value is no option the tool knows.
        if (option == nullptr || (!option->takesValue && walker.HasInlineValue())) {
            *error = "unknown option " + name;
            return false;
        }
        if (!option->takesValue) {
            *FlagField(out, name) = true;
            given.push_back(name);
        } else {
            if (!walker.TakeValue(ValueField(out, name))) {
                *error = "option " + name + " needs a value";
                return false;
            }
            // Tells an empty name from an absent option: the first is refused below, while the
            // second means writing to a capture file.
            if (name == "--device") out->deviceGiven = true;
            given.push_back(name);
        }
    }

    const Subcommand *info = out->command.empty() ? nullptr : FindSubcommand(commands, out->command);
    if (!out->command.empty() && info == nullptr) {
        *error = "unknown command \"" + out->command + "\" (see invoice-print --help)";
        return false;
    }
    // Help is answered before the option and count tests, so "print --help" needs no arguments,
    // yet an unknown command has already been refused. --version counts here only without a
    // command.
    if (out->help || (out->version && out->command.empty())) return true;
    if (info == nullptr) {
        *error = "no command given (see invoice-print --help)";
        return false;
    }
    for (const std::string &option : given) {
        // --library is in the shared list and not in a command's own, so it is let through by
        // name.
        if (option != "--library" && FindOption(info->help.options, option) == nullptr) {
            *error = out->command + " does not take " + option;
            return false;
        }
    }
    const int count = static_cast<int>(out->args.size());
    // Both bounds are inclusive, so a command with a fixed number of arguments has minArgs equal
    // to maxArgs.
    if (count < info->minArgs || count > info->maxArgs) {
        *error = std::string("usage: invoice-print ") + info->name + (info->arguments[0] ? " " : "") +
                 info->arguments + " (see invoice-print " + info->name + " --help)";
        return false;
    }
    if (info->needsTemplate && out->templatePath.empty()) {
        *error = out->command + " needs --template FILE";
        return false;
    }
    // Only an absent --confirm becomes "auto". One given with an empty value stays empty and fails
    // the next test.
    const bool confirmGiven = std::find(given.begin(), given.end(), "--confirm") != given.end();
    if (out->confirm.empty() && !confirmGiven) out->confirm = "auto";
    if (out->confirm != "auto" && out->confirm != "on" && out->confirm != "off") {
        *error = "--confirm must be auto, on or off, not \"" + out->confirm + "\"";
        return false;
    }
    if (out->command == "status" && !out->deviceGiven) {
        *error = "status needs --device NAME: a capture file cannot answer";
        return false;
    }
    if (out->deviceGiven && out->device.empty()) {
        *error = "--device needs a device name (COM1, COM:/dev/ttyUSB0, LPT1, LPT:/dev/usb/lp0 or LPT:FILE)";
        return false;
    }
    if (out->deviceGiven && !out->capture.empty()) {
        *error = "--capture is the file written without --device; with --device " + out->device +
                 " nothing is captured (to keep what a printer is sent, run the command once without --device)";
        return false;
    }
    return true;
}

std::string VersionText() { return std::string("invoice-print ") + IP_VERSION + "\n"; }

// A name that is not in the table, the empty one included, gets the tool's general help.
std::string UsageText(const std::vector<Subcommand> &commands, const std::string &command) {
    const Subcommand *info = FindSubcommand(commands, command);
    if (info != nullptr) {
        const std::string synopsis = std::string("usage: invoice-print ") + info->name +
                                     (info->arguments[0] ? " " : "") + info->arguments + " [options]\n\n" +
                                     info->summary + ".\n";
        std::string text = HelpText(info->help, synopsis);
        // A command with a parser of its own lists every option it takes.
        if (info->runOwn == nullptr) {
            for (const CommandOption &shared : kSharedOptions) text += shared.help;
        }
        return text;
    }
    std::string text =
        "usage: invoice-print COMMAND [ARGUMENTS] [options]\n\n"
        "Prints invoices and summary reports through libinvoiceprint.so, checks them, drives the\n"
        "printer, shows what a capture would print, and checks print templates.\n\n"
        "commands:\n";
    for (const auto &c : commands) {
        std::string head = std::string(c.name) + (c.arguments[0] ? " " : "") + c.arguments;
        // Pads to 28 columns, or one blank past a longer head: a head of 6 characters grows to 28,
        // one of 30 to 31, so a summary never touches the arguments.
        head.resize(std::max<size_t>(head.size() + 1, 28), ' ');
        text += "  " + head + c.summary + "\n";
    }
    text +=
        "\nWithout --device every command writes to the capture file out/capture.prn, so nothing\n"
        "needs a printer. Documents are UTF-8 JSON (see examples/). The library is found next to\n"
        "this program, in ../lib, or by its name; --library PATH names it.\n"
        "Exit status: 0 done, 1 the operation failed, 2 usage or input error, 3 the library could\n"
        "not be loaded, 130 stopped by Ctrl-C.\n"
        "Run \"invoice-print COMMAND --help\" for a command's options.\n";
    return text;
}

}  // namespace invoiceprint
