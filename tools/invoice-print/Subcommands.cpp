/*
 * Builds the one table that drives the tool's command line: a row holds a command's name, its
 * operands, its help and the function that runs it. Two kinds of handler meet here. Most take a
 * parsed CommandLine and the two output streams, while design, view and serve take their arguments
 * as plain strings and read the options themselves. Help fragments and JobOptions keep option
 * texts the same across commands, and small adapters fit lint and serve to the handler signatures.
 * The table is built on the first call of Subcommands() and is then shared by lookup, help and
 * dispatch.
 */
#include "Subcommands.h"

#include <iostream>

#include "lint/TemplateLint.h"
#include "Viewer.h"
#include "design/DesignCommand.h"
#include "host/HostCommands.h"
#include "serve/ServeCommand.h"
#include "serve/ServeOptions.h"

namespace invoiceprint {
namespace {

// The help lines of the options several commands share.
const char kTemplateRequired[] = "  --template FILE   the print template (required)\n";
// Help texts keep one layout: two blanks, the option, then the description from column 20, with
// continuation lines indented by 20 blanks. An option too long for that, such as
// --allow-no-fiscal-code, puts its description on the next line. The status command has its own
// --device text, because it needs a device and has no capture file to fall back on.
const char kDeviceHelp[] =
    "  --device NAME     COM1, COM:/dev/ttyUSB0, LPT1, LPT:/dev/usb/lp0, LPT:tcp://HOST[:PORT] or\n"
    "                    LPT:FILE; without it the bytes go to the capture file\n";
// This is help text only and sets nothing, so a new default path has to be written here as well as
// where the path is chosen.
const char kCaptureHelp[] =
    "  --capture FILE    the capture file without --device (default out/capture.prn; missing\n"
    "                    folders are created, and the file is emptied once the tool holds it)\n";
// Reaches the help only through JobOptions, so print and summary are the commands that offer
// --confirm.
const char kConfirmHelp[] =
    "  --confirm MODE    auto (the default), on or off: ask the printer its state before the job\n"
    "                    and wait for its answer after each page (on: a printer that does not\n"
    "                    answer fails the job; auto: it gets the job, reported as \"sent, not\n"
    "                    confirmed\"; off: ask nothing)\n";
const char kPreviewHelp[] = "  --preview PNG     also render the capture as a picture of the paper\n";
// Not part of JobOptions although print and summary both take it: there it would be listed before
// their --allow options, while both show it after them.
const char kForceHelp[] =
    "  --force           print also with a template that \"invoice-print lint\" rates as an error\n";
// Shared by print, check and summary. The status command words its own, since it reports a
// printer's answer and not a result.
const char kJsonResultHelp[] = "  --json            the result as one JSON object on standard output\n";

// print's and summary's: --template to --preview, then rest.
std::vector<CommandOption> JobOptions(const std::vector<CommandOption> &rest) {
    // The flag in the middle tells whether the option takes a value. It has to agree with the help
    // text: true where a placeholder such as FILE or MODE follows the name, false for a bare
    // switch such as --json.
    std::vector<CommandOption> options = {{"--template", true, kTemplateRequired},
                                       {"--device", true, kDeviceHelp},
                                       {"--capture", true, kCaptureHelp},
                                       {"--confirm", true, kConfirmHelp},
                                       {"--preview", true, kPreviewHelp}};
    // Appending keeps the shared five first and the command's own in the order given: print passes
    // 8 and ends with 13 options, summary passes 4 and ends with 9.
    options.insert(options.end(), rest.begin(), rest.end());
    return options;
}

// Reads args[0] without a check, so it relies on the lint row asking for exactly one operand (1,
// 1). If that minimum were lowered to 0, this would read past the end of an empty list. The
// returned value is the exit status that the row's help describes as 0, 1 or 2.
int RunLint(const CommandLine &line, std::ostream &out, std::ostream &err) {
    return RunTemplateLint(line.args[0], out, err);
}

// Drops both streams because RunServeCommand has no parameter for them and writes to the process's
// own standard output and error. A caller that passes other streams therefore does not catch what
// serve prints.
int RunServe(const std::vector<std::string> &args, std::ostream &, std::ostream &) { return RunServeCommand(args); }

}  // namespace

// The reference stays valid until the program ends, so callers may keep pointers to rows.
const std::vector<Subcommand> &Subcommands() {
    // A function-local static is built once, on first use, so the help functions called in it do
    // not run during static initialisation. The two numbers are the fewest and most operands: feed
    // has 1, 1 for its N, but its range 0..255 is only help text and is left to the handler. The
    // flag after them is true on exactly the rows that list --template as required. Each row sets
    // one of its last two handlers and leaves the other null; rows using the last one keep 0, 0
    // even where operands are named. Seven rows share RunDeviceCommand, which must tell them apart
    // itself.
    static const std::vector<Subcommand> commands = {
        {"print", "DOCUMENT.json", 1, 1, true, "print an invoice",
         {nullptr,
         "Loads the template, initialises the printer and prints the invoice in its copies.\n"
         "DOCUMENT.json \"-\" is read from standard input.\n",
         JobOptions({
          {"--split", false,
           "  --split           check the items with the document's limits first and print one\n"
           "                    invoice for each part the check gives: consecutive invoice numbers\n"
           "                    from the document's, each with the total of its own items\n"},
          {"--allow-empty", false, "  --allow-empty     print also without items or without an invoice number\n"},
          {"--allow-no-date", false, "  --allow-no-date   print also without an issue date (values \"开票日期\")\n"},
          {"--allow-no-fiscal-code", false,
           "  --allow-no-fiscal-code\n"
           "                    print also without a fiscal code (values \"税控码\")\n"},
          {"--allow-no-machine-no", false,
           "  --allow-no-machine-no\n"
           "                    print also without a machine number (values \"机器号码\")\n"},
          {"--allow-total-mismatch", false,
           "  --allow-total-mismatch\n"
           "                    print also when \"合计小写\" is not the sum of the items\n"},
          {"--force", false, kForceHelp},
          {"--json", false, kJsonResultHelp}}),
         "A document that would print a wrong tax invoice is refused with status 2 before anything\n"
         "is sent: a value in no accepted form, an invoice number, total, date, fiscal code or\n"
         "machine number that its printed field cuts, more than 100 rows, a control byte in a\n"
         "printed value, and, unless the option named in the message relaxes it, a missing date,\n"
         "fiscal code or machine number or a total other than the sum of the items.\n"},
         RunPrintCommand, nullptr},
        {"check", "DOCUMENT.json", 1, 1, true, "check an invoice's items against the limits and the form",
         {nullptr,
         "Runs the invoice check without a printer and prints whether the items pass, the error\n"
         "code and message, and which items go on which invoice. DOCUMENT.json \"-\" is read from\n"
         "standard input.\n",
         {{"--template", true, kTemplateRequired}, {"--json", false, kJsonResultHelp}},
         ""}, RunCheckCommand, nullptr},
        {"summary", "DOCUMENT.json", 1, 1, true, "print an invoice summary report",
         {nullptr,
         "Property SummaryKind 0 uses the template's first summary layout, any other value the second.\n"
         "DOCUMENT.json \"-\" is read from standard input.\n",
         JobOptions({
          {"--allow-empty", false, "  --allow-empty     print also a report that counts no invoices\n"},
          {"--allow-no-date", false, "  --allow-no-date   print also without the period (\"开票起始时间\", \"开票终止时间\")\n"},
          {"--force", false, kForceHelp},
          {"--json", false, kJsonResultHelp}}),
         "A report with a value in no accepted form, a reversed period or range of numbers, or an\n"
         "amount without invoices is refused with status 2 before anything is sent.\n"},
         RunSummaryCommand, nullptr},
        {"init", "", 0, 0, false, "send the printer its set-up",
         {nullptr, "Sends the set-up sequence built from the template (all settings 0 without one).\n",
          {{"--template", true, "  --template FILE   the print template\n"}, {"--device", true, kDeviceHelp}, {"--capture", true, kCaptureHelp}},
          ""},
         RunDeviceCommand, nullptr},
        {"test-line", "TEXT", 1, 1, false, "print a line of text, repeatedly",
         {nullptr, "",
         {{"--count", true, "  --count N         how many times (default 1)\n"},
          {"--template", true, "  --template FILE   the print template (its feed before the lines)\n"},
          {"--device", true, kDeviceHelp},
          {"--capture", true, kCaptureHelp}},
         ""}, RunDeviceCommand, nullptr},
        {"feed", "N", 1, 1, false, "print and feed N lines (0..255)",
         {nullptr, "", {{"--device", true, kDeviceHelp}, {"--capture", true, kCaptureHelp}}, ""}, RunDeviceCommand, nullptr},
        {"reverse-feed", "N", 1, 1, false, "print and feed N lines backwards (0..255)",
         {nullptr, "", {{"--device", true, kDeviceHelp}, {"--capture", true, kCaptureHelp}}, ""}, RunDeviceCommand, nullptr},
        {"tear-offset", "", 0, 0, true, "feed back by the template's tear-line offset",
         {nullptr, "Feeds the paper back by the tear-line offset of the template plus 48 units.\n",
          {{"--template", true, kTemplateRequired}, {"--device", true, kDeviceHelp}, {"--capture", true, kCaptureHelp}},
          ""},
         RunDeviceCommand, nullptr},
        {"probe", "", 0, 0, false, "check that the device opens",
         {nullptr,
         "Says whether the device opens, and if not, why. Nothing on the device changes: a file\n"
         "is neither created nor emptied, and a FIFO whose reader can be seen is not opened (that\n"
         "would end its reader's input); one without is \"no\", as it is for a print.\n",
         {{"--device", true, kDeviceHelp}, {"--capture", true, kCaptureHelp}}, ""}, RunDeviceCommand, nullptr},
        {"status", "", 0, 0, false, "ask the printer its state",
         {nullptr,
         "Asks the printer on a two-way line (serial, network, USB printer port) whether it is\n"
         "online, has paper, has its cover closed and has no error, and prints the answer with the\n"
         "raw status bytes. Exit status 0 ready, 1 not ready or no answer (a write-only line, a\n"
         "printer that does not answer status, a file).\n",
         {{"--device", true, "  --device NAME     COM1, COM:/dev/ttyUSB0, LPT:/dev/usb/lp0, LPT:tcp://HOST[:PORT] (required)\n"},
          {"--json", false, "  --json            the answer as one JSON object on standard output\n"}},
         ""}, RunDeviceCommand, nullptr},
        {"lint", "TEMPLATE", 1, 1, false, "explain what is wrong with a print template",
         {nullptr,
          "Says, with line numbers, why a template would not load or would print badly.\n"
          "Exit status 0 clean, 1 warnings only, 2 errors.\n",
          {}, ""},
         RunLint, nullptr},
        {"design", "TEMPLATE [options]", 0, 0, false, "fit a template to a form in the browser", DesignHelp(), nullptr,
         RunDesignCommand},
        {"view", "CAPTURE [options]", 0, 0, false, "show a capture as the paper it prints", ViewHelp(), nullptr, RunViewCommand},
        {"serve", "[options]", 0, 0, false, "a virtual printer on raw TCP or a pseudo-terminal", ServeHelp(), nullptr,
         RunServe},
    };
    return commands;
}

// Asks the same table that dispatch uses, so a new row is recognised here without a second list of
// names to maintain. The first call builds the whole table, help texts included.
bool IsCommandName(const std::string &name) { return FindSubcommand(Subcommands(), name) != nullptr; }

}  // namespace invoiceprint
