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

bool MakeDirectories(const std::string &path) {
    for (size_t at = path.find('/', 1); ; at = path.find('/', at + 1)) {
        const std::string prefix = path.substr(0, at);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) return true;
    }
}

}  // namespace

std::string ServeUsage() {
    return "usage: invoice-print serve [options]\n\n"
           "A virtual bill printer that hosts print to. Each job (one connection, or one opening of the\n"
           "pseudo-terminal, that sends something) is written to DIR/job-NNNN.prn and described on one\n"
           "line: bytes, forms, cuts, unknown commands, as view shows the capture. Jobs are taken one at\n"
           "a time: a host that connects while a job runs waits until it ends. Ctrl-C or SIGTERM ends\n"
           "the server; a job it interrupts is kept as DIR/job-NNNN.partial.prn, one that cannot be\n"
           "written whole (a full disk) is reported as failed and kept as DIR/job-NNNN.failed.prn.\n"
           "Numbering goes on after the captures DIR holds; several servers may share DIR, and none\n"
           "writes over a file or through a link there.\n"
           "  --listen HOST:PORT   raw TCP address to listen on (default 127.0.0.1:9100; [::1]:9100 for\n"
           "                       IPv6; port 0 takes a free port). Hosts print to LPT:tcp://HOST:PORT\n"
           "  --listen-any         allow an address other than loopback (other machines may print)\n"
           "  --pty                listen on a new pseudo-terminal instead; hosts print to COM:PATH\n"
           "  --out DIR            where the captures go (default out/serve)\n"
           "  --png DIR            also render each job's paper as DIR/job-NNNN.png\n"
           "  --jobs N             end after N jobs\n"
           "  --idle SECONDS       a connection that sends nothing for this long is closed (default 30,\n"
           "                       at most 86400); a job ends there and is kept. On a pseudo-terminal\n"
           "                       the line stays open and what comes later is a new job\n"
           "Status: the printer answers the real-time request DLE EOT n (n 1-4: printer, offline cause,\n"
           "error, paper sensor) at once, and GS r n (1: paper sensor, 2: drawer) when it reaches it in\n"
           "the job, each with one byte as an ESC/POS printer does. To try a host's handling:\n"
           "  --paper-out          the paper is out: DLE EOT says so, GS r is never answered\n"
           "  --paper-out-after N  the paper runs out after N bytes of each job\n"
           "  --cover-open         the cover is open: DLE EOT says so, GS r is never answered\n"
           "  --offline            the printer is offline: DLE EOT says so, GS r is never answered\n"
           "  --no-status          answers no status request at all, as a write-only line\n"
           "Misbehaving, to test a host (the printer's receive buffer is then the system's smallest;\n"
           "on a pseudo-terminal the printer holds the line off with XOFF instead):\n"
           "  --stall-after N      stop reading after N bytes of a job, as a jammed printer (the line\n"
           "                       is closed after --idle seconds if the host does not give up)\n"
           "  --drop-after N       reset the connection after N bytes of a job (on a pseudo-terminal:\n"
           "                       close it, as an unplugged printer, and open a new one)\n"
           "  --slow BYTES_PER_S   read no faster than that\n"
           "Exit status: 0 when stopped; 1 when some job's capture could not be written whole; 2 for a\n"
           "usage error or an address it may not or cannot listen on.\n";
}

int RunServeCommand(const std::vector<std::string> &args) {
    ServeOptions options;
    bool help = false;
    std::string reason;
    if (!ParseServeOptions(args, &options, &help, &reason)) {
        std::cerr << "invoice-print serve: " << reason << "\n";
        return kExitServeUsage;
    }
    if (help) {
        std::cout << ServeUsage();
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
    if (highest > 0) {
        options.firstNumber = highest + 1;
        std::cout << options.outDir << " holds captures up to job " << highest << ": the next job is job "
                  << options.firstNumber << std::endl;
    }
    const int status = options.pty ? ServePty(options, std::cout, std::cerr) : ServeTcp(options, std::cout, std::cerr);
    if (status == 0 || status == kExitJobFailed) {
        std::cout << "stopped" << (StopSignal() == SIGINT ? " (interrupted)" : StopSignal() == SIGTERM ? " (terminated)" : "")
                  << std::endl;
    }
    return status;
}

}  // namespace invoiceprint
