#include "cli/CommandLine.h"

#include <algorithm>
#include <cctype>

#ifndef IP_VERSION
#define IP_VERSION "unknown"
#endif

namespace invoiceprint {
namespace {

const std::vector<std::string> kValueOptions = {"--library", "--template", "--device", "--capture",
                                                "--preview", "--count", "--confirm"};
const std::vector<std::string> kFlagOptions = {"--allow-empty",          "--allow-no-date", "--allow-no-fiscal-code",
                                               "--allow-no-machine-no",  "--allow-total-mismatch",
                                               "--split",                "--json", "--force"};

std::string *OptionField(CommandLine *line, const std::string &name) {
    if (name == "--library") return &line->library;
    if (name == "--template") return &line->templatePath;
    if (name == "--device") return &line->device;
    if (name == "--capture") return &line->capture;
    if (name == "--preview") return &line->preview;
    if (name == "--confirm") return &line->confirm;
    return &line->count;
}

}  // namespace

const Subcommand *FindSubcommand(const std::vector<Subcommand> &commands, const std::string &name) {
    for (const auto &command : commands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

bool ParseCommandLine(const std::vector<Subcommand> &commands, const std::vector<std::string> &argv,
                      CommandLine *out, std::string *error) {
    *out = CommandLine();
    std::vector<std::string> given;  // options seen, to test against the subcommand
    bool optionsEnded = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        std::string arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            out->help = true;
            continue;
        }
        if (!optionsEnded && arg == "--version") {
            out->version = true;
            continue;
        }
        if (!optionsEnded && std::find(kFlagOptions.begin(), kFlagOptions.end(), arg) != kFlagOptions.end()) {
            if (arg == "--allow-empty") out->allowEmpty = true;
            if (arg == "--allow-no-date") out->allowNoDate = true;
            if (arg == "--allow-no-fiscal-code") out->allowNoFiscalCode = true;
            if (arg == "--allow-no-machine-no") out->allowNoMachineNo = true;
            if (arg == "--allow-total-mismatch") out->allowTotalMismatch = true;
            if (arg == "--split") out->split = true;
            if (arg == "--json") out->json = true;
            if (arg == "--force") out->force = true;
            given.push_back(arg);
            continue;
        }
        // "-3" is a number, not an option.
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]))) {
            std::string value;
            bool hasValue = false;
            const size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
                arg.erase(equals);
                hasValue = true;
            }
            if (std::find(kValueOptions.begin(), kValueOptions.end(), arg) == kValueOptions.end()) {
                *error = "unknown option " + arg;
                return false;
            }
            if (!hasValue) {
                if (i + 1 >= argv.size()) {
                    *error = "option " + arg + " needs a value";
                    return false;
                }
                value = argv[++i];
            }
            *OptionField(out, arg) = value;
            if (arg == "--device") out->deviceGiven = true;
            given.push_back(arg);
            continue;
        }
        if (out->command.empty()) {
            out->command = arg;
            if (arg == "help") {
                out->help = true;
                out->command.clear();
                if (i + 1 < argv.size()) out->command = argv[++i];
            }
        } else {
            out->args.push_back(arg);
        }
    }

    const Subcommand *info = out->command.empty() ? nullptr : FindSubcommand(commands, out->command);
    if (!out->command.empty() && info == nullptr) {
        *error = "unknown command \"" + out->command + "\" (see invoice-print --help)";
        return false;
    }
    if (out->help || (out->version && out->command.empty())) return true;
    if (info == nullptr) {
        *error = "no command given (see invoice-print --help)";
        return false;
    }
    for (const std::string &option : given) {
        if (option != "--library" && std::none_of(info->options.begin(), info->options.end(),
                                                  [&](const OptionHelp &taken) { return option == taken.name; })) {
            *error = out->command + " does not take " + option;
            return false;
        }
    }
    const int count = static_cast<int>(out->args.size());
    if (count < info->minArgs || count > info->maxArgs) {
        *error = std::string("usage: invoice-print ") + info->name + (info->arguments[0] ? " " : "") +
                 info->arguments + " (see invoice-print " + info->name + " --help)";
        return false;
    }
    if (info->needsTemplate && out->templatePath.empty()) {
        *error = out->command + " needs --template FILE";
        return false;
    }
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

std::string UsageText(const std::vector<Subcommand> &commands, const std::string &command) {
    const Subcommand *info = FindSubcommand(commands, command);
    if (info != nullptr && info->usage != nullptr) return info->usage();
    if (info != nullptr) {
        std::string text = std::string("usage: invoice-print ") + info->name +
                           (info->arguments[0] ? " " : "") + info->arguments + " [options]\n\n" +
                           info->summary + ".\n" + info->intro;
        for (const OptionHelp &option : info->options) text += option.help;
        text += std::string(info->notes) +
                "  --library PATH    the libinvoiceprint.so to load\n"
                "  --help            this text\n";
        return text;
    }
    std::string text =
        "usage: invoice-print COMMAND [ARGUMENTS] [options]\n\n"
        "Prints invoices and summary reports through libinvoiceprint.so, checks them, drives the\n"
        "printer, shows what a capture would print, and checks print templates.\n\n"
        "commands:\n";
    for (const auto &c : commands) {
        std::string head = std::string(c.name) + (c.arguments[0] ? " " : "") + c.arguments;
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
