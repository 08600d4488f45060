// invoice-print serve: a virtual bill printer that hosts print to. It listens on raw TCP (as a
// network printer on port 9100 does) or on a pseudo-terminal (as a printer on a serial port),
// takes one job at a time, and for each job writes the capture, optionally the rendered page,
// and a one-line summary on standard output. It answers status requests as a printer does, and
// options make it report paper out, cover open or offline, or misbehave as a failing printer
// does, so that a host can test how it copes. Memory stays bounded whatever the job: each job
// is decoded as it arrives, and only its counts are kept.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_SERVECOMMAND_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_SERVECOMMAND_H

#include <string>
#include <vector>

namespace invoiceprint {

// The arguments after "serve". Runs until SIGINT or SIGTERM (or --jobs N jobs), then returns 0,
// or 1 when the capture of some job could not be written whole (its line says "failed"); 2 for a
// usage error or an address it may not or cannot listen on, with a one-line reason on standard
// error. Status requests are answered as ServeStatus.h describes; the capture files are named as
// ServeCaptureFile.h describes.
int RunServeCommand(const std::vector<std::string> &args);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_SERVECOMMAND_H
