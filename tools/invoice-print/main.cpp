// invoice-print: a host for libinvoiceprint.so on the command line. See UsageText.
#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "design/DesignCommand.h"
#include "host/HostCommands.h"
#include "serve/ServeCommand.h"
#include "lint/TemplateLint.h"
#include "Viewer.h"

int main(int argc, char **argv) {
    using namespace invoiceprint;
    std::vector<std::string> args(argv + 1, argv + argc);

    // The designer has options of its own, as the viewer does.
    if (!args.empty() && args[0] == "design") {
        return RunDesignCommand(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);
    }
    if (args.size() == 2 && args[0] == "help" && args[1] == "design") {
        std::cout << DesignUsage();
        return kExitOk;
    }

    // The viewer has options of its own, so it gets its arguments as they stand.
    if (!args.empty() && args[0] == "view") return RunViewCommand(argc - 2, argv + 2);
    if (!args.empty() && args[0] == "serve") {
        return RunServeCommand(std::vector<std::string>(args.begin() + 1, args.end()));
    }

    CommandLine line;
    std::string error;
    if (!ParseCommandLine(args, &line, &error)) {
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
        if (line.command == "view") {
            std::cout << ViewUsage();
        } else if (line.command == "serve") {
            std::cout << ServeUsage();
        } else {
            std::cout << UsageText(line.command);
        }
        return kExitOk;
    }
    if (line.command == "lint") return RunTemplateLint(line.args[0], std::cout, std::cerr);
    if (line.command == "print") return RunPrintCommand(line, std::cout, std::cerr);
    if (line.command == "summary") return RunSummaryCommand(line, std::cout, std::cerr);
    if (line.command == "check") return RunCheckCommand(line, std::cout, std::cerr);
    return RunDeviceCommand(line, std::cout, std::cerr);
}
