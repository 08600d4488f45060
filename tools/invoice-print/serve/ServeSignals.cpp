#include "serve/ServeSignals.h"

#include <signal.h>
#include <time.h>

namespace invoiceprint {
namespace {

volatile sig_atomic_t stopSignal = 0;
sigset_t waitMask;  // the mask during a wait: SIGINT and SIGTERM let through

void OnStopSignal(int signal) { stopSignal = signal; }

}  // namespace

// SIGINT and SIGTERM are blocked except inside Wait, so one that comes between two waits is
// seen by the next one instead of being lost.
void InstallSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigprocmask(SIG_BLOCK, &block, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
}

// A stop signal that came while the server was busy is still pending (it is blocked outside the
// waits, and a wait that returns at once does not deliver it), so it is looked for here as well.
bool Stopping() {
    if (stopSignal != 0) return true;
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    if (sigismember(&pending, SIGTERM) == 1) stopSignal = SIGTERM;
    if (sigismember(&pending, SIGINT) == 1) stopSignal = SIGINT;
    return stopSignal != 0;
}

// Polls fds (or only sleeps, with none) for up to ms; returns poll's result, 0 when a stop
// signal came.
int Wait(pollfd *fds, nfds_t count, int ms) {
    const timespec timeout{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    const int ready = ppoll(fds, count, ms < 0 ? nullptr : &timeout, &waitMask);
    return ready < 0 ? 0 : ready;
}

uint64_t NowMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

int StopSignal() { return stopSignal; }

}  // namespace invoiceprint
