// How serve waits: SIGINT and SIGTERM stop it, and are let through only inside Wait, so one that
// comes between two waits is seen by the next one instead of being lost; and its clock.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_SERVESIGNALS_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_SERVESIGNALS_H

#include <poll.h>

#include <cstdint>

namespace invoiceprint {

// Catches SIGINT and SIGTERM (blocked outside Wait) and ignores SIGPIPE.
void InstallSignals();
// True once a stop signal came, also one still pending.
bool Stopping();
// The stop signal that came (SIGINT, SIGTERM), 0 for none.
int StopSignal();
// Polls fds (or only sleeps, with none) for up to ms; returns poll's result, 0 when a stop
// signal came.
int Wait(pollfd *fds, nfds_t count, int ms);
// Milliseconds of the monotonic clock.
uint64_t NowMs();

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_SERVESIGNALS_H
