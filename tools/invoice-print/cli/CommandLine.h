// The command line of invoice-print: the subcommands, their options and their help texts.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_COMMANDLINE_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_COMMANDLINE_H

#include <string>
#include <vector>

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

// Parses argv after the program name. "--name VALUE" and "--name=VALUE" both work, options may
// stand before or after the subcommand, and "--" ends the options. Returns false with a one-line
// reason in *error for an unknown subcommand or option, an option the subcommand does not take, a
// missing value, or the wrong number of arguments (not checked when help is asked for).
bool ParseCommandLine(const std::vector<std::string> &argv, CommandLine *out, std::string *error);

// "invoice-print 1.1.0".
std::string VersionText();

// The help of the tool (command empty) or of one subcommand.
std::string UsageText(const std::string &command);

// True when name is one of the subcommands.
bool IsCommandName(const std::string &name);

// True when the subcommand needs --template.
bool CommandNeedsTemplate(const std::string &command);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_COMMANDLINE_H
