// invoice-print: a host for libinvoiceprint.so on the command line. Its subcommands, their
// options and help, and what runs each, are the table in Subcommands.cpp.
#include <iostream>
#include <string>
#include <vector>

#include "Subcommands.h"
#include "cli/CommandLine.h"

int main(int argc, char **argv) {
    using namespace invoiceprint;
    std::vector<std::string> args(argv + 1, argv + argc);

    // The designer, the viewer and serve have options of their own, so they get their arguments
    // as they stand.
    const Subcommand *own = args.empty() ? nullptr : FindSubcommand(Subcommands(), args[0]);
    if (own != nullptr && own->runOwn != nullptr) {
        return own->runOwn(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);
    }

    CommandLine line;
    std::string error;
    if (!ParseCommandLine(Subcommands(), args, &line, &error)) {
        // Said as the command says its other refusals, so a script's log names the command.
        std::cerr << "invoice-print" << (IsCommandName(line.command) ? " " + line.command : std::string()) << ": "
                  << error << "\n";
        return kExitUsage;
    }
    if (line.version) {
        std::cout << VersionText();
        return kExitOk;
    }
    if (line.help) {
        std::cout << UsageText(Subcommands(), line.command);
        return kExitOk;
    }
    return FindSubcommand(Subcommands(), line.command)->run(line, std::cout, std::cerr);
}
