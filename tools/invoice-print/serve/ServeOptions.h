// The options of invoice-print serve, as its command line gives them (see ServeHelp), and the
// statuses it ends with.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_SERVEOPTIONS_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_SERVEOPTIONS_H

#include <string>
#include <vector>

#include "CommandHelp.h"

namespace invoiceprint {

constexpr int kExitServeUsage = 2;
constexpr int kExitJobFailed = 1;  // a job's capture could not be written whole

struct ServeOptions {
    std::string listen = "127.0.0.1:9100";
    bool listenAny = false;
    bool pty = false;
    std::string outDir = "out/serve";
    std::string pngDir;
    long long stallAfter = -1;  // -1: never
    long long dropAfter = -1;
    long long slow = 0;         // bytes a second; 0: as fast as they come
    long long jobs = 0;         // 0: until stopped
    long long idleSeconds = 30; // a line that sends nothing this long is let go
    bool paperOut = false;      // the printer's condition, as its status answers tell it
    bool coverOpen = false;
    bool offline = false;
    bool noStatus = false;      // answers no status request at all (a write-only line)
    long long paperOutAfter = -1;  // the paper runs out after this many bytes of each job
    int firstNumber = 1;        // of the first job: after the captures the folder holds
};

// serve's help and options: its entry in the tool's table of subcommands, and what
// ParseServeOptions accepts.
const CommandHelp &ServeHelp();

// Reads the arguments after "serve" into *options (which holds the defaults). false with a
// one-line *reason for an unknown option, a flag given a value, a missing value, or a number out
// of its range; *help is set for --help or -h.
bool ParseServeOptions(const std::vector<std::string> &args, ServeOptions *options, bool *help,
                       std::string *reason);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_SERVEOPTIONS_H
