// The print queue behind Env::ProbeDevice and Env::OpenStream for "cups://..." paths: a raw queue
// of a CUPS print server, which hands a job's bytes to the printer unchanged, so what the library
// makes still reaches the printer as it made it, while several tills share the printer.
//
// Each print job of the library is one job of the queue (BeginJob .. EndJob), named by its title,
// sent raw (application/vnd.cups-raw); bytes written outside a job (a feed, the initialisation)
// become a job of their own at the flush that follows them. A job's result is the queue's
// answer: EndJob(true) waits until the server reports the job completed, and fails when it is
// aborted, cancelled or stopped, when the queue stops with it pending, or when a bound passes
// (5 minutes waiting behind other jobs, then 30 s and 10 ms a byte once it prints), withdrawing
// the job then so that it cannot print after the till was told it failed. Every request is bounded (5 s to connect, 5 s for each answer), the server is
// never asked for a password (a queue that wants one refuses the job as not authorised), and
// FailureText() gives the reason of the last failure in the server's words.
//
// Where the library is built without libcups the device is absent: every open and probe fails
// with the reason that says so.
#ifndef INVOICEPRINT_PLATFORM_POSIX_POSIXPRINTQUEUE_H
#define INVOICEPRINT_PLATFORM_POSIX_POSIXPRINTQUEUE_H

#include <memory>
#include <string>

#include "platform/Env.h"

namespace invoiceprint {

// Checks that the queue exists and accepts jobs: success, or NotFound (no such queue),
// Busy (stopped or rejecting jobs), TimedOut or DeviceGone (the server does not answer),
// InvalidArgument (a malformed address, or no CUPS support built in), Other (refused, e.g. not
// authorised); *reason (UTF-8) says which in words.
PlatformStatus CheckCupsQueue(const std::string &path, std::string *reason);

// The queue as a stream after the same check: success and *stream, or the check's failure and
// *reason.
PlatformStatus OpenCupsQueue(const std::string &path, std::string *reason, std::unique_ptr<ByteStream> *stream);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_POSIX_POSIXPRINTQUEUE_H
