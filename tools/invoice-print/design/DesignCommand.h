// "invoice-print design TEMPLATE": the template designer. A local web server shows the page the
// library composes from the template, over the scanned blank form, lets the person move and
// resize fields and edit every key, and saves the template back in place.
//
// Security: it listens on loopback unless told otherwise; every request must carry the random
// token of the printed address (the X-Design-Token header), or the cookie the page got for it,
// and one Host header naming the address it listens on, so another page in the person's browser
// cannot drive it; the browser never names a file; requests are read whole against a deadline
// and bounds before any handler runs (see DesignFront.h).
//
// The token reaches the browser without being in any process's arguments: the printed address
// holds it (the person's terminal alone sees it), and --open hands xdg-open a private page file
// (mode 0600 in the designer's private folder) that sends the browser to an address with a
// one-time code. Either is exchanged at once for an HttpOnly, SameSite=Strict cookie and a
// redirect to the bare address, so the address bar and the page's requests hold neither.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNCOMMAND_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNCOMMAND_H

#include <iosfwd>
#include <string>
#include <vector>

#include "CommandHelp.h"
#include "PngRenderer.h"

namespace invoiceprint {

// The largest request body the designer reads; a template is below 10240 bytes, and its edits
// as JSON are far below this.
constexpr size_t kDesignBodyLimit = 64 * 1024;

struct DesignOptions {
    std::string templatePath;
    std::string documentPath;    // empty: the example invoice
    PngOptions form;             // formImage empty: no scan
    bool formPlaced = false;     // --form-offset or --form-scale given: they win over the side file
    std::string listenHost = "127.0.0.1";
    int listenPort = 0;          // 0: a free port
    bool listenAny = false;      // a non-loopback address is allowed
    bool open = false;           // open the address with xdg-open
    bool help = false;
};

// Parses the arguments after "design". false with a one-line reason for an unknown option, a bad
// value, a missing or second TEMPLATE, or a non-loopback --listen without --listen-any.
bool ParseDesignArguments(const std::vector<std::string> &args, DesignOptions *options, std::string *error);

// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackHost(const std::string &host);

// The designer's help and options: its entry in the tool's table of subcommands, and what its
// parser accepts.
const CommandHelp &DesignHelp();

// Runs the designer until SIGINT or SIGTERM. Prints the address to open on out. Returns kExitOk
// after a clean stop, kExitUsage for bad arguments or unreadable files, kExitFailed when the
// server cannot listen.
int RunDesignCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNCOMMAND_H
