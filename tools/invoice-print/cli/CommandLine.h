// The command line of invoice-print as the tool reads it: the exit statuses, the options given,
// and the parser and help texts over the table of subcommands (Subcommands.h).
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_COMMANDLINE_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_COMMANDLINE_H

#include <iosfwd>
#include <string>
#include <vector>

#include "CommandHelp.h"

namespace invoiceprint {

// Exit statuses of every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the operation failed (the printer, the library, a check)
constexpr int kExitUsage = 2;   // a usage or input error: nothing was sent
constexpr int kExitLibrary = 3; // the library could not be loaded: nothing was sent
constexpr int kExitInterrupted = 130;  // stopped by Ctrl-C

// The capture file used when no --device is given, relative to the current directory.
constexpr const char kDefaultCapture[] = "out/capture.prn";

struct CommandLine {
    std::string command;              // "print", "check", ...; empty for the tool's own help
    std::vector<std::string> args;    // positional arguments after the subcommand
    std::string library;              // --library
    std::string templatePath;         // --template
    std::string device;               // --device
    std::string capture;              // --capture (empty: kDefaultCapture)
    std::string preview;              // --preview
    std::string count;                // --count, as given
    std::string confirm;              // --confirm: "auto" (also when not given), "on" or "off"
    bool deviceGiven = false;         // --device was given (also when empty)
    bool allowEmpty = false;          // --allow-empty
    bool allowNoDate = false;         // --allow-no-date
    bool allowNoFiscalCode = false;   // --allow-no-fiscal-code
    bool allowNoMachineNo = false;    // --allow-no-machine-no
    bool allowTotalMismatch = false;  // --allow-total-mismatch
    bool split = false;               // --split
    bool json = false;                // --json
    bool force = false;               // --force
    bool help = false;                // --help, -h, or "help COMMAND"
    bool version = false;             // --version
};

// One subcommand of the tool: the one place where its name, arguments, options, help and the
// function that runs it stand. The parser reads it, --help is made from it (and the man page's
// test and the shell completion read --help), and main runs what it names.
struct Subcommand {
    const char *name;
    const char *arguments;  // synopsis of the positional arguments
    int minArgs;
    int maxArgs;
    bool needsTemplate;
    const char *summary;    // the line in the tool's list of commands
    // Its help; its options in the order the help lists them, besides the tool's --library and
    // --help for a command the tool's parser reads.
    CommandHelp help;
    // Runs a command line the tool's parser has read.
    int (*run)(const CommandLine &line, std::ostream &out, std::ostream &err);
    // A command that reads its own options (design, view, serve) with the walker over help's
    // options: it is given the arguments after its name as they stand. Null for the others.
    int (*runOwn)(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
};

// The entry of commands named name; null for none.
const Subcommand *FindSubcommand(const std::vector<Subcommand> &commands, const std::string &name);

// Parses argv after the program name against commands. "--name VALUE" and "--name=VALUE" both
// work, options may stand before or after the subcommand, "--" ends the options, and "-3" is an
// argument. The options are those the commands without a parser of their own list. Returns
// false with a one-line reason in *error for an unknown subcommand or option, an option the
// subcommand does not take, a missing value, or the wrong number of arguments (not checked when
// help is asked for).
bool ParseCommandLine(const std::vector<Subcommand> &commands, const std::vector<std::string> &argv,
                      CommandLine *out, std::string *error);

// "invoice-print 1.1.0".
std::string VersionText();

// The help of the tool (command empty) or of one subcommand, made from its entry.
std::string UsageText(const std::vector<Subcommand> &commands, const std::string &command);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_COMMANDLINE_H
