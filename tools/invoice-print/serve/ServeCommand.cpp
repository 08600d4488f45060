/*
 * Carries serve from its arguments to its exit status: options are parsed, folders made, signals
 * installed and the first job number settled, in that order, before the pty or TCP server runs
 * with those options until it ends.
 */
#include "serve/ServeCommand.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <iostream>
#include <system_error>

#include "serve/ServeCaptureFile.h"
#include "serve/ServeLines.h"
#include "serve/ServeOptions.h"
#include "serve/ServeSignals.h"

namespace invoiceprint {
namespace {

// Makes each parent before its child: "/a/b" tries "/a", then "/a/b". The search starts at index 1
// so that a leading slash gives no empty prefix, and a name that already exists is passed over.
bool MakeDirectories(const std::string &path) {
    for (size_t at = path.find('/', 1); ; at = path.find('/', at + 1)) {
        const std::string prefix = path.substr(0, at);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) return true;
    }
}

}  // namespace

int RunServeCommand(const std::vector<std::string> &args) {
    ServeOptions options;
    bool help = false;
    std::string reason;
    if (!ParseServeOptions(args, &options, &help, &reason)) {
        std::cerr << "invoice-print serve: " << reason << "\n";
        return kExitServeUsage;
    }
    if (help) {
        std::cout << HelpText(ServeHelp());
        return 0;
    }
    if (!MakeDirectories(options.outDir) || (!options.pngDir.empty() && !MakeDirectories(options.pngDir))) {
        std::cerr << "invoice-print serve: cannot create " << options.outDir << ": "
                  << std::generic_category().message(errno) << "\n";
        return kExitServeUsage;
    }
    // A restart on the same folder goes on where the captures there end, so a job's number
    // names one job for as long as the folder is kept (and nothing there is overwritten).
    InstallSignals();
    const int highest = HighestCaptureNumber(options.outDir);
    // With 0, firstNumber stays as the options have it; with 7, the next job is 8.
    if (highest > 0) {
        options.firstNumber = highest + 1;
        std::cout << options.outDir << " holds captures up to job " << highest << ": the next job is job "
                  << options.firstNumber << std::endl;
    }
    const int status = options.pty ? ServePty(options, std::cout, std::cerr) : ServeTcp(options, std::cout, std::cerr);
    // Other statuses print no closing line. An end without a signal, as after --jobs N, says plain
    // "stopped".
    if (status == 0 || status == kExitJobFailed) {
        std::cout << "stopped" << (StopSignal() == SIGINT ? " (interrupted)" : StopSignal() == SIGTERM ? " (terminated)" : "")
                  << std::endl;
    }
    return status;
}

}  // namespace invoiceprint
