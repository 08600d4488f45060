// One job of serve on a line (a connection, or a pseudo-terminal's master): its bytes read as
// the options make the printer behave, written to its capture, decoded into the paper it prints
// and the printer's answers to its status requests, and summed up on one line.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_SERVEJOB_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_SERVEJOB_H

#include <functional>
#include <iosfwd>

#include "serve/ServeOptions.h"

namespace invoiceprint {

// How a job ended.
enum class JobEnd { Finished, HostReset, Stalled, StalledIdle, Dropped, Idle, Interrupted };

// Runs one job on the line fd to its end: the capture, the answers, the summary line. The
// caller's dropLine deals with the line (closes a connection) before the line is written, so a
// host sees the end of its job first. Returns how the job ended; *whole is false when its capture
// could not be written whole. *nextNumber moves past the job's number.
JobEnd RunJob(const ServeOptions &options, int fd, bool pty, int *nextNumber, bool *whole,
              const std::function<void(JobEnd)> &dropLine, std::ostream &out);

// Whether a line has a job waiting: some byte to read. A probe opens and closes the line without
// sending anything, and is no job.
bool HasData(int fd, bool pty);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_SERVEJOB_H
