#include "cli/CommandLine.h"

#include <algorithm>
#include <cctype>

#ifndef IP_VERSION
#define IP_VERSION "unknown"
#endif

namespace invoiceprint {
namespace {

struct CommandInfo {
    const char *name;
    const char *arguments;  // synopsis of the positional arguments
    int minArgs;
    int maxArgs;
    std::vector<std::string> options;  // besides --help and --library
    bool needsTemplate;
    const char *summary;
    const char *details;
};

const char kDeviceHelp[] =
    "  --device NAME     COM1, COM:/dev/ttyUSB0, LPT1, LPT:/dev/usb/lp0, LPT:tcp://HOST[:PORT] or\n"
    "                    LPT:FILE; without it the bytes go to the capture file\n"
    "  --capture FILE    the capture file without --device (default out/capture.prn; missing\n"
    "                    folders are created, and the file is emptied once the tool holds it)\n";

const char kConfirmHelp[] =
    "  --confirm MODE    auto (the default), on or off: ask the printer its state before the job\n"
    "                    and wait for its answer after each page (on: a printer that does not\n"
    "                    answer fails the job; auto: it gets the job, reported as \"sent, not\n"
    "                    confirmed\"; off: ask nothing)\n";

const std::vector<CommandInfo> &Commands() {
    static const std::vector<CommandInfo> commands = {
        {"print", "DOCUMENT.json", 1, 1,
         {"--template", "--device", "--capture", "--preview", "--allow-empty", "--allow-no-date",
          "--allow-no-fiscal-code", "--allow-no-machine-no", "--allow-total-mismatch", "--split", "--json",
          "--confirm", "--force"},
         true,
         "print an invoice",
         "Loads the template, initialises the printer and prints the invoice in its copies.\n"
         "DOCUMENT.json \"-\" is read from standard input.\n"
         "  --template FILE   the print template (required)\n"
         "%DEVICE%"
         "%CONFIRM%"
         "  --preview PNG     also render the capture as a picture of the paper\n"
         "  --split           check the items with the document's limits first and print one\n"
         "                    invoice for each part the check gives: consecutive invoice numbers\n"
         "                    from the document's, each with the total of its own items\n"
         "  --allow-empty     print also without items or without an invoice number\n"
         "  --allow-no-date   print also without an issue date (values \"开票日期\")\n"
         "  --allow-no-fiscal-code\n"
         "                    print also without a fiscal code (values \"税控码\")\n"
         "  --allow-no-machine-no\n"
         "                    print also without a machine number (values \"机器号码\")\n"
         "  --allow-total-mismatch\n"
         "                    print also when \"合计小写\" is not the sum of the items\n"
         "  --force           print also with a template that \"invoice-print lint\" rates as an error\n"
         "  --json            the result as one JSON object on standard output\n"
         "A document that would print a wrong tax invoice is refused with status 2 before anything\n"
         "is sent: a value in no accepted form, an invoice number, total, date, fiscal code or\n"
         "machine number that its printed field cuts, more than 100 rows, a control byte in a\n"
         "printed value, and, unless the option named in the message relaxes it, a missing date,\n"
         "fiscal code or machine number or a total other than the sum of the items.\n"},
        {"check", "DOCUMENT.json", 1, 1, {"--template", "--json"}, true,
         "check an invoice's items against the limits and the form",
         "Runs the invoice check without a printer and prints whether the items pass, the error\n"
         "code and message, and which items go on which invoice. DOCUMENT.json \"-\" is read from\n"
         "standard input.\n"
         "  --template FILE   the print template (required)\n"
         "  --json            the result as one JSON object on standard output\n"},
        {"summary", "DOCUMENT.json", 1, 1,
         {"--template", "--device", "--capture", "--preview", "--allow-empty", "--allow-no-date", "--confirm", "--json",
          "--force"},
         true,
         "print an invoice summary report",
         "Property SummaryKind 0 uses the template's first summary layout, any other value the second.\n"
         "DOCUMENT.json \"-\" is read from standard input.\n"
         "  --template FILE   the print template (required)\n"
         "%DEVICE%"
         "%CONFIRM%"
         "  --preview PNG     also render the capture as a picture of the paper\n"
         "  --allow-empty     print also a report that counts no invoices\n"
         "  --allow-no-date   print also without the period (\"开票起始时间\", \"开票终止时间\")\n"
         "  --force           print also with a template that \"invoice-print lint\" rates as an error\n"
         "  --json            the result as one JSON object on standard output\n"
         "A report with a value in no accepted form, a reversed period or range of numbers, or an\n"
         "amount without invoices is refused with status 2 before anything is sent.\n"},
        {"init", "", 0, 0, {"--template", "--device", "--capture"}, false,
         "send the printer its set-up",
         "Sends the set-up sequence built from the template (all settings 0 without one).\n"
         "  --template FILE   the print template\n"
         "%DEVICE%"},
        {"test-line", "TEXT", 1, 1, {"--template", "--device", "--capture", "--count"}, false,
         "print a line of text, repeatedly",
         "  --count N         how many times (default 1)\n"
         "  --template FILE   the print template (its feed before the lines)\n"
         "%DEVICE%"},
        {"feed", "N", 1, 1, {"--device", "--capture"}, false, "print and feed N lines (0..255)",
         "%DEVICE%"},
        {"reverse-feed", "N", 1, 1, {"--device", "--capture"}, false,
         "print and feed N lines backwards (0..255)", "%DEVICE%"},
        {"tear-offset", "", 0, 0, {"--template", "--device", "--capture"}, true,
         "feed back by the template's tear-line offset",
         "Feeds the paper back by the tear-line offset of the template plus 48 units.\n"
         "  --template FILE   the print template (required)\n"
         "%DEVICE%"},
        {"probe", "", 0, 0, {"--device", "--capture"}, false, "check that the device opens",
         "Says whether the device opens, and if not, why. Nothing on the device changes: a file\n"
         "is neither created nor emptied, and a FIFO whose reader can be seen is not opened (that\n"
         "would end its reader's input); one without is \"no\", as it is for a print.\n"
         "%DEVICE%"},
        {"status", "", 0, 0, {"--device", "--json"}, false, "ask the printer its state",
         "Asks the printer on a two-way line (serial, network, USB printer port) whether it is\n"
         "online, has paper, has its cover closed and has no error, and prints the answer with the\n"
         "raw status bytes. Exit status 0 ready, 1 not ready or no answer (a write-only line, a\n"
         "printer that does not answer status, a file).\n"
         "  --device NAME     COM1, COM:/dev/ttyUSB0, LPT:/dev/usb/lp0, LPT:tcp://HOST[:PORT] (required)\n"
         "  --json            the answer as one JSON object on standard output\n"},
        {"lint", "TEMPLATE", 1, 1, {}, false, "explain what is wrong with a print template",
         "Says, with line numbers, why a template would not load or would print badly.\n"
         "Exit status 0 clean, 1 warnings only, 2 errors.\n"},
        {"design", "TEMPLATE [options]", 0, 0, {}, false, "fit a template to a form in the browser",
         "Run \"invoice-print design --help\" for its options.\n"},
        {"view", "CAPTURE [options]", 0, 0, {}, false, "show a capture as the paper it prints",
         "Run \"invoice-print view --help\" for its options.\n"},
        {"serve", "[options]", 0, 0, {}, false, "a virtual printer on raw TCP or a pseudo-terminal",
         "Run \"invoice-print serve --help\" for its options.\n"},
    };
    return commands;
}

const CommandInfo *FindCommand(const std::string &name) {
    for (const auto &command : Commands()) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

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

std::string Replace(std::string text, const std::string &what, const std::string &with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

}  // namespace

bool IsCommandName(const std::string &name) { return FindCommand(name) != nullptr; }

bool CommandNeedsTemplate(const std::string &command) {
    const CommandInfo *info = FindCommand(command);
    return info != nullptr && info->needsTemplate;
}

bool ParseCommandLine(const std::vector<std::string> &argv, CommandLine *out, std::string *error) {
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

    const CommandInfo *info = out->command.empty() ? nullptr : FindCommand(out->command);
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
        if (option != "--library" &&
            std::find(info->options.begin(), info->options.end(), option) == info->options.end()) {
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

std::string UsageText(const std::string &command) {
    const CommandInfo *info = FindCommand(command);
    if (info != nullptr) {
        std::string text = std::string("usage: invoice-print ") + info->name +
                           (info->arguments[0] ? " " : "") + info->arguments + " [options]\n\n" +
                           info->summary + ".\n" + Replace(Replace(info->details, "%DEVICE%", kDeviceHelp), "%CONFIRM%", kConfirmHelp) +
                           "  --library PATH    the libinvoiceprint.so to load\n"
                           "  --help            this text\n";
        return text;
    }
    std::string text =
        "usage: invoice-print COMMAND [ARGUMENTS] [options]\n\n"
        "Prints invoices and summary reports through libinvoiceprint.so, checks them, drives the\n"
        "printer, shows what a capture would print, and checks print templates.\n\n"
        "commands:\n";
    for (const auto &c : Commands()) {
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
