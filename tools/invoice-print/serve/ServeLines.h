// The two lines serve takes jobs on: raw TCP, as a network printer on port 9100 (--listen), and a
// pseudo-terminal, as a printer on a serial port (--pty). Each says where it listens on out,
// runs jobs until a stop signal or --jobs N, and returns 0, kExitJobFailed when some job's
// capture could not be written whole, or kExitServeUsage (with the reason on err) for a line it
// may not or cannot listen on.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_SERVELINES_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_SERVELINES_H

#include <iosfwd>

#include "serve/ServeOptions.h"

namespace invoiceprint {

int ServeTcp(const ServeOptions &options, std::ostream &out, std::ostream &err);
int ServePty(const ServeOptions &options, std::ostream &out, std::ostream &err);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_SERVELINES_H
