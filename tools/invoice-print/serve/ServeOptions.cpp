/*
 * Turns the arguments of serve into a ServeOptions. One table, built by ServeHelp, holds both the
 * help text and the names that are accepted, and ParseServeOptions looks each argument up there
 * before it assigns anything. An option therefore has to stand in that table and also in the flag
 * list or the chain of value options; with the table entry alone it would be accepted and change
 * nothing. Numbers go through ParseCount, which checks the range and words the error. Parsing
 * stops at the first error, and what was assigned before it stays assigned.
 */
#include "serve/ServeOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace invoiceprint {
namespace {

// The longest --idle: a day.
constexpr long long kMaxIdleSeconds = 86400;

// Accepts a decimal number from low to high, both included, and writes *value only on success, so
// a refused number leaves the default in place. With high left at LLONG_MAX the reason names the
// lower bound alone: --jobs 0 gives "of at least 1", while --idle 0 gives "from 1 to 86400".
bool ParseCount(const std::string &name, const std::string &text, long long low, long long *value,
                std::string *reason, long long high = LLONG_MAX) {
    char *end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so an older error
    // left there would make a good number fail.
    errno = 0;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    // Empty text needs its own test, because end then already points at the terminator. For "12x"
    // end stops at the x. A number too large for long long comes back as LLONG_MAX, which the
    // range test would let through when high is LLONG_MAX; only errno tells it apart.
    if (text.empty() || *end != '\0' || errno != 0 || number < low || number > high) {
        *reason = name + " must be a whole number " +
                  (high == LLONG_MAX ? "of at least " + std::to_string(low)
                                     : "from " + std::to_string(low) + " to " + std::to_string(high)) +
                  ", not \"" + text + "\"";
        return false;
    }
    *value = number;
    return true;
}

}  // namespace

// The table is built at the first call and lives until the program ends, so references to it stay
// valid. The true or false in each entry decides whether the parser asks for a value; entries with
// an empty name only carry help text between the options.
const CommandHelp &ServeHelp() {
    static const CommandHelp help = {
        "usage: invoice-print serve [options]\n\n",
        "A virtual bill printer that hosts print to. Each job (one connection, or one opening of the\n"
        "pseudo-terminal, that sends something) is written to DIR/job-NNNN.prn and described on one\n"
        "line: bytes, forms, cuts, unknown commands, as view shows the capture. Jobs are taken one at\n"
        "a time: a host that connects while a job runs waits until it ends. Ctrl-C or SIGTERM ends\n"
        "the server; a job it interrupts is kept as DIR/job-NNNN.partial.prn, one that cannot be\n"
        "written whole (a full disk) is reported as failed and kept as DIR/job-NNNN.failed.prn.\n"
        "Numbering goes on after the captures DIR holds; several servers may share DIR, and none\n"
        "writes over a file or through a link there.\n",
        {{"--listen", true,
          "  --listen HOST:PORT   raw TCP address to listen on (default 127.0.0.1:9100; [::1]:9100 for\n"
          "                       IPv6; port 0 takes a free port). Hosts print to LPT:tcp://HOST:PORT\n"},
         {"--listen-any", false, "  --listen-any         allow an address other than loopback (other machines may print)\n"},
         {"--pty", false, "  --pty                listen on a new pseudo-terminal instead; hosts print to COM:PATH\n"},
         {"--out", true, "  --out DIR            where the captures go (default out/serve)\n"},
         {"--png", true, "  --png DIR            also render each job's paper as DIR/job-NNNN.png\n"},
         {"--jobs", true, "  --jobs N             end after N jobs\n"},
         {"--idle", true,
          "  --idle SECONDS       a connection that sends nothing for this long is closed (default 30,\n"
          "                       at most 86400); a job ends there and is kept. On a pseudo-terminal\n"
          "                       the line stays open and what comes later is a new job\n"},
         {"", false,
          "Status: the printer answers the real-time request DLE EOT n (n 1-4: printer, offline cause,\n"
          "error, paper sensor) at once, and GS r n (1: paper sensor, 2: drawer) when it reaches it in\n"
          "the job, each with one byte as an ESC/POS printer does. To try a host's handling:\n"},
         {"--paper-out", false, "  --paper-out          the paper is out: DLE EOT says so, GS r is never answered\n"},
         {"--paper-out-after", true, "  --paper-out-after N  the paper runs out after N bytes of each job\n"},
         {"--cover-open", false, "  --cover-open         the cover is open: DLE EOT says so, GS r is never answered\n"},
         {"--offline", false, "  --offline            the printer is offline: DLE EOT says so, GS r is never answered\n"},
         {"--no-status", false, "  --no-status          answers no status request at all, as a write-only line\n"},
         {"", false,
          "Misbehaving, to test a host (the printer's receive buffer is then the system's smallest;\n"
          "on a pseudo-terminal the printer holds the line off with XOFF instead):\n"},
         {"--stall-after", true,
          "  --stall-after N      stop reading after N bytes of a job, as a jammed printer (the line\n"
          "                       is closed after --idle seconds if the host does not give up)\n"},
         {"--drop-after", true,
          "  --drop-after N       reset the connection after N bytes of a job (on a pseudo-terminal:\n"
          "                       close it, as an unplugged printer, and open a new one)\n"},
         {"--slow", true, "  --slow BYTES_PER_S   read no faster than that\n"}},
        "Exit status: 0 when stopped; 1 when some job's capture could not be written whole; 2 for a\n"
        "usage error or an address it may not or cannot listen on.\n"};
    return help;
}

// Works from left to right, so the last of several values for one option counts. *help is only
// ever set to true here, so the caller must start it at false.
bool ParseServeOptions(const std::vector<std::string> &args, ServeOptions *options, bool *help,
                       std::string *reason) {
    OptionWalker walker(args, OptionStyle::Command);
    while (walker.Next()) {
        const std::string &name = walker.Name();
        // The walk goes on after --help, so a bad argument behind it still makes the parse return
        // false, with *help already set.
        if (name == "--help" || name == "-h") {
            *help = true;
            continue;
        }
        // An argument that is no option at all, such as a stray word, ends in the same error as an
        // unknown name.
        const CommandOption *option = walker.IsOption() ? FindOption(ServeHelp().options, name) : nullptr;
        if (option == nullptr) {
            *reason = "serve does not take " + name + " (see invoice-print serve --help)";
            return false;
        }
        if (!option->takesValue) {
            if (walker.HasInlineValue()) {
                *reason = name + " takes no value";
                return false;
            }
            // Pointers to the fields let one loop set whichever flag was named. A flag can only be
            // switched on, so giving it twice changes nothing.
            const struct {
                const char *name;
                bool *flag;
            } flags[] = {{"--listen-any", &options->listenAny}, {"--pty", &options->pty},
                         {"--paper-out", &options->paperOut},   {"--cover-open", &options->coverOpen},
                         {"--offline", &options->offline},      {"--no-status", &options->noStatus}};
            for (const auto &f : flags) {
                if (name == f.name) *f.flag = true;
            }
            continue;
        }
        std::string value;
        if (!walker.TakeValue(&value)) {
            *reason = "option " + name + " needs a value";
            return false;
        }
        // A number that parses makes its condition false, so the chain runs on through names that
        // cannot match: --jobs 3 stores 3 and falls out at the end. Only a refused number returns,
        // with the reason ParseCount wrote.
        if (name == "--listen") options->listen = value;
        else if (name == "--out") options->outDir = value;
        else if (name == "--png") options->pngDir = value;
        else if (name == "--stall-after" && !ParseCount(name, value, 0, &options->stallAfter, reason)) return false;
        else if (name == "--drop-after" && !ParseCount(name, value, 0, &options->dropAfter, reason)) return false;
        else if (name == "--slow" && !ParseCount(name, value, 1, &options->slow, reason)) return false;
        else if (name == "--jobs" && !ParseCount(name, value, 1, &options->jobs, reason)) return false;
        else if (name == "--idle" && !ParseCount(name, value, 1, &options->idleSeconds, reason, kMaxIdleSeconds)) return false;
        else if (name == "--paper-out-after" && !ParseCount(name, value, 0, &options->paperOutAfter, reason)) return false;
    }
    // Checked after the loop, so that only the final value of outDir matters: an empty --out
    // followed by a good one passes.
    if (options->outDir.empty()) {
        *reason = "--out needs a directory";
        return false;
    }
    return true;
}

}  // namespace invoiceprint
