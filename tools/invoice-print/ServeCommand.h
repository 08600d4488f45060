// invoice-print serve: a virtual bill printer that hosts print to. It listens on raw TCP (as a
// network printer on port 9100 does) or on a pseudo-terminal (as a printer on a serial port),
// takes one job at a time, and for each job writes the capture, optionally the rendered page,
// and a one-line summary on standard output. Options make it misbehave as a failing printer does,
// so that a host can test how it copes.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_SERVECOMMAND_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_SERVECOMMAND_H

#include <string>
#include <vector>

namespace invoiceprint {

// The arguments after "serve". Runs until SIGINT or SIGTERM (or --jobs N jobs), then returns 0;
// 2 for a usage error or an address it may not or cannot listen on, with a one-line reason on
// standard error.
int RunServeCommand(const std::vector<std::string> &args);

// The usage text of the serve command.
std::string ServeUsage();

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_SERVECOMMAND_H
