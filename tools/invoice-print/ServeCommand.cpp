#include "ServeCommand.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <system_error>

#include "CaptureSummary.h"
#include "PngRenderer.h"
#include "Viewer.h"

namespace invoiceprint {
namespace {

constexpr int kExitServeUsage = 2;
// Hosts waiting while a job runs; more are refused by the system.
constexpr int kListenBacklog = 4;
// How often an idle pseudo-terminal is looked at for a host that opened it.
constexpr int kPtyIdlePollMs = 20;

struct ServeOptions {
    std::string listen = "127.0.0.1:9100";
    bool listenAny = false;
    bool pty = false;
    std::string outDir = "out/serve";
    std::string pngDir;
    long long stallAfter = -1;  // -1: never
    long long dropAfter = -1;
    long long slow = 0;         // bytes a second; 0: as fast as they come
    long long jobs = 0;         // 0: until stopped
};

// ---- signals -------------------------------------------------------------------------------

volatile sig_atomic_t stopSignal = 0;
sigset_t waitMask;  // the mask during a wait: SIGINT and SIGTERM let through

void OnStopSignal(int signal) { stopSignal = signal; }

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

// ---- one job ---------------------------------------------------------------------------------

// How a job ended.
enum class JobEnd { Finished, HostReset, Stalled, Dropped, Interrupted };

// The capture of one job. It is written as bytes arrive, under a ".part" name, and gets its
// final name when the job ends: "job-0001.prn", or "job-0001.partial.prn" when the server was
// stopped in the middle of the job.
class JobCapture {
public:
    JobCapture(const ServeOptions &options, int number) : options_(options), number_(number) {
        char name[32];
        std::snprintf(name, sizeof name, "job-%04d", number);
        base_ = name;
        partPath_ = options.outDir + "/" + base_ + ".prn.part";
        file_.open(partPath_, std::ios::binary | std::ios::trunc);
    }
    bool ok() const { return static_cast<bool>(file_); }
    const std::string &partPath() const { return partPath_; }

    void Append(const char *data, size_t n) {
        file_.write(data, static_cast<std::streamsize>(n));
        file_.flush();
        bytes_.append(data, n);
    }
    size_t size() const { return bytes_.size(); }

    // Gives the capture its name, renders it and tells what the job was.
    void Finish(JobEnd end, std::ostream &out) {
        file_.close();
        const bool partial = end == JobEnd::Interrupted;
        const std::string path = options_.outDir + "/" + base_ + (partial ? ".partial.prn" : ".prn");
        std::rename(partPath_.c_str(), path.c_str());
        out << "job " << number_ << (partial ? " (partial: the server was stopped)" : "") << ": "
            << DescribeCaptureSummary(SummarizeCapture(bytes_)) << Ending(end) << "; capture " << path;
        if (!options_.pngDir.empty()) {
            const std::string png = options_.pngDir + "/" + base_ + ".png";
            std::string message;
            if (RenderCaptureToPng(path, png, PngOptions(), message) == kViewFailed) {
                out << "; no png: " << message;
            } else {
                out << "; png " << png;
            }
        }
        out << std::endl;
    }

private:
    std::string Ending(JobEnd end) const {
        switch (end) {
        case JobEnd::HostReset: return " (the host reset the connection)";
        case JobEnd::Stalled: return " (stopped reading after " + std::to_string(options_.stallAfter) + " bytes)";
        case JobEnd::Dropped: return " (dropped the line after " + std::to_string(options_.dropAfter) + " bytes)";
        default: return "";
        }
    }

    const ServeOptions &options_;
    int number_;
    std::string base_;
    std::string partPath_;
    std::ofstream file_;
    std::string bytes_;
};

// Reads one job from fd, as the options make the printer behave: it stops reading after
// --stall-after bytes (then waits for the host to hang up), drops the line after --drop-after
// bytes, and takes at most --slow bytes a second.
//
// A pseudo-terminal buffers some 64 KB, more than any job, so a printer on one that only stopped
// reading would never be noticed (nor would a serial printer without flow control). There the
// printer holds the line off instead, as a printer with a full buffer does: XON/XOFF is switched
// on for the line (termios calls on the master reach the slave) and XOFF sent, which stops the
// host's writes; XON and the line's own setting come back when the printer takes data again. A
// slow printer does so while more than 1 KB waits for it.
class JobReader {
public:
    JobReader(const ServeOptions &options, int fd, bool pty) : options_(options), fd_(fd), pty_(pty) {}

    // Reads until the job ends; the capture gets every byte read. Dropped means the caller must
    // drop the line (reset the connection, close the pseudo-terminal).
    JobEnd Read(JobCapture &capture) {
        const uint64_t start = NowMs();
        char buffer[4096];
        for (;;) {
            if (Stopping()) return JobEnd::Interrupted;
            const long long taken = static_cast<long long>(capture.size());
            if (options_.stallAfter >= 0 && taken >= options_.stallAfter) {
                HoldOff(true);
                const JobEnd end = WaitForHangUp();
                HoldOff(false);
                return end;
            }
            size_t want = sizeof buffer;
            if (options_.dropAfter >= 0) {
                if (taken >= options_.dropAfter) return JobEnd::Dropped;
                want = std::min<size_t>(want, static_cast<size_t>(options_.dropAfter - taken));
            }
            if (options_.stallAfter >= 0) want = std::min<size_t>(want, static_cast<size_t>(options_.stallAfter - taken));
            int waitMs = 200;
            if (options_.slow > 0) {
                // A byte is due every 1000 / slow ms since the job began.
                const long long due = static_cast<long long>((NowMs() - start) * options_.slow / 1000) - taken;
                if (pty_) HoldOffWhenFull();
                if (due <= 0) {
                    // Not reading, but a reset by the host (which has given up on the job) is
                    // noticed at once; what the connection still holds is lost with it.
                    // (A pseudo-terminal's hang-up is no such news: the host closes its end when
                    // it has sent the job, and what it sent is still to be read.)
                    pollfd idle{fd_, 0, 0};
                    const int pause = static_cast<int>(std::max<long long>(1, 1000 / options_.slow));
                    if (pty_) {
                        Wait(nullptr, 0, pause);
                    } else if (Wait(&idle, 1, pause) > 0 && (idle.revents & POLLERR) != 0) {
                        return JobEnd::HostReset;
                    }
                    continue;
                }
                want = std::min<size_t>(want, static_cast<size_t>(due));
            }
            pollfd p{fd_, POLLIN, 0};
            if (Wait(&p, 1, waitMs) == 0) continue;
            const ssize_t n = read(fd_, buffer, want);
            if (n > 0) {
                capture.Append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n < 0 && errno == ECONNRESET) return JobEnd::HostReset;
            return JobEnd::Finished;  // the host closed the line (EOF, or EIO on a pseudo-terminal)
        }
    }

    ~JobReader() { HoldOff(false); }
    JobReader(const JobReader &) = delete;
    JobReader &operator=(const JobReader &) = delete;

private:
    // On a pseudo-terminal: holds the host's output off (on) or lets it go again (off).
    void HoldOff(bool on) {
        if (!pty_ || on == heldOff_) return;
        termios line{};
        if (tcgetattr(fd_, &line) != 0) return;
        if (on) {
            wasIxon_ = (line.c_iflag & IXON) != 0;
            line.c_iflag |= IXON;
            line.c_cc[VSTOP] = kXoff;
            line.c_cc[VSTART] = kXon;
            tcsetattr(fd_, TCSANOW, &line);
            SendToHost(kXoff);
        } else {
            SendToHost(kXon);  // while XON/XOFF is still on, so it restarts the output
            if (!wasIxon_) line.c_iflag &= ~static_cast<tcflag_t>(IXON);
            tcsetattr(fd_, TCSANOW, &line);
        }
        heldOff_ = on;
    }
    // A slow printer on a pseudo-terminal holds the line off while its buffer (the bytes the
    // pseudo-terminal holds for it, kept to what a small printer's buffer takes) is full, and lets
    // it go again as soon as a few chunks fit: a host waits for room as long as the printer needs
    // to print that much, and gives up only when that is longer than its write time-out.
    void HoldOffWhenFull() {
        int pending = 0;
        if (ioctl(fd_, FIONREAD, &pending) != 0) return;
        if (pending >= kPtyPrinterBuffer) HoldOff(true);
        if (pending < kPtyPrinterBuffer - kPtyRoom) HoldOff(false);
    }
    void SendToHost(char c) {
        if (write(fd_, &c, 1) != 1) return;
    }

    // A printer that stopped reading still notices when the host gives up on it.
    JobEnd WaitForHangUp() {
        for (;;) {
            if (Stopping()) return JobEnd::Interrupted;
            pollfd p{fd_, static_cast<short>(pty_ ? 0 : POLLRDHUP), 0};
            if (Wait(&p, 1, 200) > 0 && (p.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0) return JobEnd::Stalled;
        }
    }

    static constexpr int kPtyPrinterBuffer = 1024;
    static constexpr int kPtyRoom = 32;  // room for a few of the host's chunks
    static constexpr char kXon = 0x11;
    static constexpr char kXoff = 0x13;

    const ServeOptions &options_;
    int fd_;
    bool pty_;
    bool heldOff_ = false;
    bool wasIxon_ = false;
};

// Whether a line has a job waiting: some byte to read. A probe opens and closes the line without
// sending anything, and is no job.
bool HasData(int fd, bool pty) {
    if (pty) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
    }
    char byte;
    return recv(fd, &byte, 1, MSG_PEEK) > 0;
}

// ---- TCP -------------------------------------------------------------------------------------

bool IsLoopback(const sockaddr *address) {
    if (address->sa_family == AF_INET) {
        const auto *in4 = reinterpret_cast<const sockaddr_in *>(address);
        return (ntohl(in4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
        return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

// "HOST:PORT" with HOST an IPv4 address, "[IPv6]" or "localhost"; PORT 0 takes a free port.
bool ParseListenAddress(const std::string &text, sockaddr_storage *address, socklen_t *length,
                        std::string *reason) {
    std::string host, port;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            *reason = "--listen " + text + ": write an IPv6 address as [ADDRESS]:PORT";
            return false;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const size_t colon = text.rfind(':');
        if (colon == std::string::npos || text.find(':') != colon) {
            *reason = "--listen " + text + ": expected HOST:PORT";
            return false;
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host == "localhost") host = "127.0.0.1";
    char *end = nullptr;
    const long number = std::strtol(port.c_str(), &end, 10);
    if (port.empty() || *end != '\0' || number < 0 || number > 65535) {
        *reason = "--listen " + text + ": the port must be a number from 0 to 65535";
        return false;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo *list = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0 || list == nullptr) {
        *reason = "--listen " + text + ": " + host + " is not an IP address";
        return false;
    }
    std::memcpy(address, list->ai_addr, list->ai_addrlen);
    *length = list->ai_addrlen;
    freeaddrinfo(list);
    return true;
}

std::string FormatAddress(const sockaddr_storage &address) {
    char host[INET6_ADDRSTRLEN] = "";
    int port = 0;
    if (address.ss_family == AF_INET6) {
        const auto &in6 = reinterpret_cast<const sockaddr_in6 &>(address);
        inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
        port = ntohs(in6.sin6_port);
        return "[" + std::string(host) + "]:" + std::to_string(port);
    }
    const auto &in4 = reinterpret_cast<const sockaddr_in &>(address);
    inet_ntop(AF_INET, &in4.sin_addr, host, sizeof host);
    port = ntohs(in4.sin_port);
    return std::string(host) + ":" + std::to_string(port);
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

bool Misbehaves(const ServeOptions &options) {
    return options.stallAfter >= 0 || options.dropAfter >= 0 || options.slow > 0;
}

int ServeTcp(const ServeOptions &options, std::ostream &out, std::ostream &err) {
    sockaddr_storage address{};
    socklen_t length = 0;
    std::string reason;
    if (!ParseListenAddress(options.listen, &address, &length, &reason)) {
        err << "invoice-print serve: " << reason << "\n";
        return kExitServeUsage;
    }
    if (!options.listenAny && !IsLoopback(reinterpret_cast<sockaddr *>(&address))) {
        err << "invoice-print serve: " << options.listen
            << " is not a loopback address; add --listen-any to take jobs from other machines\n";
        return kExitServeUsage;
    }
    Fd listener(socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (Misbehaves(options)) {
        // The system's smallest receive buffer (some 1 KB of data) makes the host feel a printer
        // that stops or slows down within a page, as a printer's small buffer does, instead of
        // after the hundred kilobytes a socket buffers by default. Accepted connections inherit it.
        const int smallest = 1;
        setsockopt(listener.get(), SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
    }
    if (listener.get() < 0 || bind(listener.get(), reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        listen(listener.get(), kListenBacklog) != 0) {
        err << "invoice-print serve: cannot listen on " << options.listen << ": "
            << std::generic_category().message(errno) << "\n";
        return kExitServeUsage;
    }
    length = sizeof address;
    getsockname(listener.get(), reinterpret_cast<sockaddr *>(&address), &length);
    const std::string where = FormatAddress(address);
    out << "listening on " << where << " (device LPT:tcp://" << where << ")" << std::endl;

    int jobs = 0;
    while (!Stopping() && (options.jobs == 0 || jobs < options.jobs)) {
        pollfd p{listener.get(), POLLIN, 0};
        if (Wait(&p, 1, 500) == 0) continue;
        Fd connection(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.get() < 0) continue;
        // The first byte, or the end of a probe's connection, decides whether this is a job.
        for (;;) {
            pollfd c{connection.get(), POLLIN, 0};
            if (Stopping() || Wait(&c, 1, 200) > 0) break;
        }
        if (Stopping() || !HasData(connection.get(), false)) continue;
        JobCapture capture(options, ++jobs);
        if (!capture.ok()) {
            err << "invoice-print serve: cannot write " << capture.partPath() << "\n";
            return 1;
        }
        const JobEnd end = JobReader(options, connection.get(), false).Read(capture);
        if (end == JobEnd::Dropped) {
            const linger reset{1, 0};
            setsockopt(connection.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        connection.Reset();
        capture.Finish(end, out);
    }
    return 0;
}

// ---- pseudo-terminal -------------------------------------------------------------------------

// A new pseudo-terminal in raw mode, its slave closed so that a host's close of it shows as a
// hang-up on the master.
bool OpenPty(Fd *master, std::string *slavePath, std::ostream &err) {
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
    master->Reset(m);
    *slavePath = name;
    return true;
}

int ServePty(const ServeOptions &options, std::ostream &out, std::ostream &err) {
    Fd master;
    std::string slave;
    if (!OpenPty(&master, &slave, err)) return 1;
    out << "listening on " << slave << " (device COM:" << slave << ")" << std::endl;
    int jobs = 0;
    while (!Stopping() && (options.jobs == 0 || jobs < options.jobs)) {
        pollfd p{master.get(), POLLIN, 0};
        if (Wait(&p, 1, 500) == 0) continue;
        if ((p.revents & POLLIN) == 0 || !HasData(master.get(), true)) {
            // No host has the line open: the master reports a hang-up until one does.
            Wait(nullptr, 0, kPtyIdlePollMs);
            continue;
        }
        JobCapture capture(options, ++jobs);
        if (!capture.ok()) {
            err << "invoice-print serve: cannot write " << capture.partPath() << "\n";
            return 1;
        }
        const JobEnd end = JobReader(options, master.get(), true).Read(capture);
        if (end == JobEnd::Dropped) master.Reset();  // the host's next write fails with EIO
        capture.Finish(end, out);
        if (end == JobEnd::Dropped) {
            // An unplugged printer's device is gone; the replacement gets a new name.
            if (!OpenPty(&master, &slave, err)) return 1;
            out << "listening on " << slave << " (device COM:" << slave << ")" << std::endl;
        }
    }
    return 0;
}

// ---- options ---------------------------------------------------------------------------------

bool ParseCount(const std::string &name, const std::string &text, long long low, long long *value,
                std::string *reason) {
    char *end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || number < low) {
        *reason = name + " must be a whole number of at least " + std::to_string(low) + ", not \"" + text + "\"";
        return false;
    }
    *value = number;
    return true;
}

// Returns 0 to go on, else the exit status (help shown: 0 is returned through *help).
bool ParseServeOptions(const std::vector<std::string> &args, ServeOptions *options, bool *help,
                       std::string *reason) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasValue = false;
        const size_t equals = name.find('=');
        if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.erase(equals);
            hasValue = true;
        }
        if (name == "--help" || name == "-h") {
            *help = true;
            continue;
        }
        if (name == "--listen-any" || name == "--pty") {
            (name == "--pty" ? options->pty : options->listenAny) = true;
            continue;
        }
        static const char *const kValued[] = {"--listen", "--out", "--png", "--stall-after", "--drop-after",
                                              "--slow", "--jobs"};
        bool known = false;
        for (const char *valued : kValued) known = known || name == valued;
        if (!known) {
            *reason = "serve does not take " + name + " (see invoice-print serve --help)";
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                *reason = "option " + name + " needs a value";
                return false;
            }
            value = args[++i];
        }
        if (name == "--listen") options->listen = value;
        else if (name == "--out") options->outDir = value;
        else if (name == "--png") options->pngDir = value;
        else if (name == "--stall-after" && !ParseCount(name, value, 0, &options->stallAfter, reason)) return false;
        else if (name == "--drop-after" && !ParseCount(name, value, 0, &options->dropAfter, reason)) return false;
        else if (name == "--slow" && !ParseCount(name, value, 1, &options->slow, reason)) return false;
        else if (name == "--jobs" && !ParseCount(name, value, 1, &options->jobs, reason)) return false;
    }
    if (options->outDir.empty()) {
        *reason = "--out needs a directory";
        return false;
    }
    return true;
}

bool MakeDirectories(const std::string &path) {
    for (size_t at = path.find('/', 1); ; at = path.find('/', at + 1)) {
        const std::string prefix = path.substr(0, at);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) return true;
    }
}

}  // namespace

std::string ServeUsage() {
    return "usage: invoice-print serve [options]\n\n"
           "A virtual bill printer that hosts print to. Each job (one connection, or one opening of the\n"
           "pseudo-terminal, that sends something) is written to DIR/job-NNNN.prn and described on one\n"
           "line: bytes, forms, cuts, unknown commands. Jobs are taken one at a time: a host that\n"
           "connects while a job runs waits until it ends. Ctrl-C or SIGTERM ends the server; a job it\n"
           "interrupts is kept as DIR/job-NNNN.partial.prn.\n"
           "  --listen HOST:PORT   raw TCP address to listen on (default 127.0.0.1:9100; [::1]:9100 for\n"
           "                       IPv6; port 0 takes a free port). Hosts print to LPT:tcp://HOST:PORT\n"
           "  --listen-any         allow an address other than loopback (other machines may print)\n"
           "  --pty                listen on a new pseudo-terminal instead; hosts print to COM:PATH\n"
           "  --out DIR            where the captures go (default out/serve)\n"
           "  --png DIR            also render each job's paper as DIR/job-NNNN.png\n"
           "  --jobs N             end after N jobs\n"
           "Misbehaving, to test a host (the printer's receive buffer is then the system's smallest;\n"
           "on a pseudo-terminal the printer holds the line off with XOFF instead):\n"
           "  --stall-after N      stop reading after N bytes of a job, as a printer out of paper\n"
           "  --drop-after N       reset the connection after N bytes of a job (on a pseudo-terminal:\n"
           "                       close it, as an unplugged printer, and open a new one)\n"
           "  --slow BYTES_PER_S   read no faster than that\n";
}

int RunServeCommand(const std::vector<std::string> &args) {
    ServeOptions options;
    bool help = false;
    std::string reason;
    if (!ParseServeOptions(args, &options, &help, &reason)) {
        std::cerr << "invoice-print serve: " << reason << "\n";
        return kExitServeUsage;
    }
    if (help) {
        std::cout << ServeUsage();
        return 0;
    }
    if (!MakeDirectories(options.outDir) || (!options.pngDir.empty() && !MakeDirectories(options.pngDir))) {
        std::cerr << "invoice-print serve: cannot create " << options.outDir << ": "
                  << std::generic_category().message(errno) << "\n";
        return kExitServeUsage;
    }
    InstallSignals();
    const int status = options.pty ? ServePty(options, std::cout, std::cerr) : ServeTcp(options, std::cout, std::cerr);
    if (status == 0) {
        std::cout << "stopped" << (stopSignal == SIGINT ? " (interrupted)" : stopSignal == SIGTERM ? " (terminated)" : "")
                  << std::endl;
    }
    return status;
}

}  // namespace invoiceprint
