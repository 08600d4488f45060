// serve on a pseudo-terminal: a new one in raw mode, a job for each time a host opens it and
// sends something, and a new one when a job drops the line.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <system_error>

#include "serve/FileDescriptor.h"
#include "serve/ServeJob.h"
#include "serve/ServeLines.h"
#include "serve/ServeSignals.h"

namespace invoiceprint {
namespace {

// How often an idle pseudo-terminal is looked at for a host that opened it.
constexpr int kPtyIdlePollMs = 20;

// A new pseudo-terminal in raw mode, its slave closed so that a host's close of it shows as a
// hang-up on the master.
bool OpenPty(CFileDescriptor *master, std::string *slavePath, std::ostream &err) {
    int m = -1, s = -1;
    char name[256];
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&m, &s, name, &raw, nullptr) != 0) {
        err << "invoice-print serve: cannot open a pseudo-terminal: " << std::generic_category().message(errno) << "\n";
        return false;
    }
    close(s);
    fcntl(m, F_SETFD, FD_CLOEXEC);
    // Never blocks: an answer to a host that does not read its input is lost, not waited on.
    fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
    master->Reset(m);
    *slavePath = name;
    return true;
}

}  // namespace

int ServePty(const ServeOptions &options, std::ostream &out, std::ostream &err) {
    CFileDescriptor master;
    std::string slave;
    if (!OpenPty(&master, &slave, err)) return kExitServeUsage;
    out << "listening on " << slave << " (device COM:" << slave << ")" << std::endl;
    int jobs = 0, next = options.firstNumber;
    bool allWhole = true;
    while (!Stopping() && (options.jobs == 0 || jobs < options.jobs)) {
        pollfd p{master.get(), POLLIN, 0};
        if (Wait(&p, 1, 500) == 0) continue;
        if ((p.revents & POLLIN) == 0 || !HasData(master.get(), true)) {
            // No host has the line open: the master reports a hang-up until one does.
            Wait(nullptr, 0, kPtyIdlePollMs);
            continue;
        }
        ++jobs;
        bool whole = true;
        // A host silent for the idle time ends its job, and the line stays open: what it sends
        // later is a job of its own, as on a serial printer. A host held off by a stalled printer
        // that does not give up loses the line instead (its next write fails with EIO), so that
        // the rest of its job is not taken as the next one.
        const JobEnd end = RunJob(options, master.get(), true, &next, &whole, [&master](JobEnd end) {
            if (end == JobEnd::Dropped || end == JobEnd::StalledIdle) master.Reset();
        }, out);
        allWhole = allWhole && whole;
        if (end == JobEnd::Dropped || end == JobEnd::StalledIdle) {
            // An unplugged printer's device is gone; the replacement gets a new name.
            if (!OpenPty(&master, &slave, err)) return kExitServeUsage;
            out << "listening on " << slave << " (device COM:" << slave << ")" << std::endl;
        }
    }
    return allWhole ? 0 : kExitJobFailed;
}

}  // namespace invoiceprint
