#include "serve/ServeCommand.h"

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
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <system_error>

#include <functional>

#include "serve/CaptureSummary.h"
#include "serve/FileDescriptor.h"
#include "PaperModel.h"
#include "PngRenderer.h"
#include "serve/ServeCaptureFile.h"
#include "serve/ServeStatus.h"
#include "Viewer.h"

namespace invoiceprint {
namespace {

constexpr int kExitServeUsage = 2;
constexpr int kExitJobFailed = 1;  // a job's capture could not be written whole
// Hosts waiting while a job runs; more are refused by the system.
constexpr int kListenBacklog = 4;
// The longest --idle: a day.
constexpr long long kMaxIdleSeconds = 86400;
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
    long long idleSeconds = 30; // a line that sends nothing this long is let go
    bool paperOut = false;      // the printer's condition, as its status answers tell it
    bool coverOpen = false;
    bool offline = false;
    bool noStatus = false;      // answers no status request at all (a write-only line)
    long long paperOutAfter = -1;  // the paper runs out after this many bytes of each job
    int firstNumber = 1;        // of the first job: after the captures the folder holds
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
enum class JobEnd { Finished, HostReset, Stalled, StalledIdle, Dropped, Idle, Interrupted };

// The line a printer answers status requests on: one byte at a time, never waiting (a host that
// does not read its answers loses them rather than holding the printer up).
class StatusLine {
public:
    StatusLine(int fd, bool pty) : fd_(fd), pty_(pty) {}
    void Send(int byte) const {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (pty_) {
            if (write(fd_, &c, 1) != 1) return;  // the master is non-blocking
        } else if (send(fd_, &c, 1, MSG_DONTWAIT | MSG_NOSIGNAL) != 1) {
            return;
        }
    }

private:
    int fd_;
    bool pty_;
};

// One job: its capture file, written as bytes arrive, and the paper it prints, simulated as they
// arrive with the viewer's decoder (so the job's line and view of its capture agree, and a job
// of any size takes bounded memory). The printer's status requests are answered from the same
// decoding, so an in-sequence request is answered exactly when every byte before it was taken.
class Job {
public:
    Job(const ServeOptions &options, const StatusLine &line)
        : options_(options), line_(line),
          paper_(SummaryLimits(), [this](const EscPosEvent &event) { Answer(event); }) {}

    // Takes the first free job number from `from` on for the capture. When the folder takes no
    // file the job is still read and answered, and reported as failed.
    void Create(int from) { created_ = file_.Create(options_.outDir, from, &createFailure_); }
    int number() const { return file_.number(); }
    uint64_t size() const { return paper_.bytes(); }

    void Take(const char *data, size_t n) {
        if (created_) file_.Append(data, n);
        paper_.Feed(data, n);
    }
    void NoteDiscarded(uint64_t bytes) { discarded_ += bytes; }

    // Names the capture, renders it and tells what the job was; false when the capture is not
    // whole on the disk (the line then says "failed" and why, never the job's summary).
    bool Finish(JobEnd end, std::ostream &out) {
        const Paper paper = paper_.Finish();
        const CaptureSummary summary = SummarizePaper(paper, size());
        const bool partial = end == JobEnd::Interrupted;
        const std::string path =
            created_ ? file_.Finish(partial ? CCaptureFile::End::Partial : CCaptureFile::End::Whole) : std::string();
        if (!created_ || file_.failed()) {
            out << "job " << file_.number() << ": failed: " << (created_ ? file_.failure() : createFailure_) << "; "
                << Counted(summary.bytes) << " came" << Ending(end)
                << (created_ ? "; what was written is in " + path : "; nothing was written") << std::endl;
            return false;
        }
        out << "job " << file_.number() << (partial ? " (partial: the server was stopped)" : "") << ": "
            << DescribeCaptureSummary(summary) << Ending(end) << "; capture " << path;
        if (!options_.pngDir.empty()) out << RenderPng(path);
        out << std::endl;
        return true;
    }

private:
    static std::string Counted(uint64_t bytes) { return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes"); }

    // The printer's condition as it takes the request that ends at stream offset end.
    PrinterCondition ConditionAt(uint64_t end) const {
        PrinterCondition condition;
        condition.paperOut = options_.paperOut ||
                             (options_.paperOutAfter >= 0 && end > static_cast<uint64_t>(options_.paperOutAfter));
        condition.coverOpen = options_.coverOpen;
        condition.offline = options_.offline;
        return condition;
    }

    void Answer(const EscPosEvent &event) {
        if (options_.noStatus) return;
        const uint64_t end = event.offset + event.bytes.size();
        int answer = kNoAnswer;
        if (event.kind == EscPosKind::StatusRequest && event.bytes[1] == 0x04) {
            answer = RealTimeStatus(ConditionAt(end), event.a);
        } else if (event.kind == EscPosKind::TransmitStatus) {
            answer = InSequenceStatus(ConditionAt(end), event.a);
        }
        if (answer != kNoAnswer) line_.Send(answer);
    }

    std::string Ending(JobEnd end) const {
        std::string text;
        const std::string idle = std::to_string(options_.idleSeconds) + " s";
        switch (end) {
        case JobEnd::HostReset: text = "the host reset the connection"; break;
        case JobEnd::Stalled: text = "stopped reading after " + std::to_string(options_.stallAfter) + " bytes"; break;
        case JobEnd::StalledIdle:
            text = "stopped reading after " + std::to_string(options_.stallAfter) + " bytes; closed the line after " +
                   idle + " without the host";
            break;
        case JobEnd::Dropped: text = "dropped the line after " + std::to_string(options_.dropAfter) + " bytes"; break;
        case JobEnd::Idle: text = "nothing came for " + idle + ": the job ended there"; break;
        default: break;
        }
        if (discarded_ > 0) {
            text += "; the " + Counted(discarded_) + " it never took were discarded";
        }
        if (options_.paperOutAfter >= 0 && size() > static_cast<uint64_t>(options_.paperOutAfter)) {
            text += std::string(text.empty() ? "" : "; ") + "the paper ran out after " +
                    std::to_string(options_.paperOutAfter) + " bytes";
        }
        return text.empty() ? text : " (" + text + ")";
    }

    // The page of the capture at path as DIR/job-NNNN.png. The picture is drawn into a file of
    // its own making (O_EXCL) and linked to its name, so a file or link already there is never
    // written through.
    std::string RenderPng(const std::string &path) const {
        const std::string png = options_.pngDir + "/" + CaptureBaseName(file_.number()) + ".png";
        const std::string part = png + ".part";
        const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return "; no png: cannot create " + part + ": " + std::generic_category().message(errno);
        close(fd);
        std::string message;
        const int rendered = RenderCaptureToPng(path, part, PngOptions(), message);
        std::string result = "; png " + png;
        if (rendered == kViewFailed) {
            result = "; no png: " + message;
        } else if (link(part.c_str(), png.c_str()) != 0) {
            result = "; no png: cannot name " + png + ": " + std::generic_category().message(errno);
        }
        unlink(part.c_str());
        return result;
    }

    const ServeOptions &options_;
    const StatusLine &line_;
    bool created_ = false;
    std::string createFailure_;
    CCaptureFile file_;
    CPaperStream paper_;
    uint64_t discarded_ = 0;
};

// Reads one job from fd, as the options make the printer behave: it stops reading after
// --stall-after bytes (then waits for the host to hang up), drops the line after --drop-after
// bytes, and takes at most --slow bytes a second. Nothing coming for --idle seconds (while the
// printer is ready for more, or stopped) ends the job.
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

    // Reads until the job ends; the job gets every byte read. Dropped and StalledIdle mean the
    // caller must drop the line (reset the connection, close the pseudo-terminal).
    JobEnd Read(const std::function<void(const char *, size_t)> &take) {
        const uint64_t start = NowMs();
        const uint64_t idleMs = static_cast<uint64_t>(options_.idleSeconds) * 1000u;
        uint64_t readySince = start;  // since when the printer waits for a byte that does not come
        long long taken = 0;
        char buffer[4096];
        for (;;) {
            if (Stopping()) return JobEnd::Interrupted;
            if (options_.stallAfter >= 0 && taken >= options_.stallAfter) {
                HoldOff(true);
                const JobEnd end = WaitForHangUp(idleMs);
                if (end == JobEnd::Stalled && pty_) discarded_ = DiscardUnread();
                HoldOff(false);
                return end;
            }
            size_t want = sizeof buffer;
            if (options_.dropAfter >= 0) {
                if (taken >= options_.dropAfter) return JobEnd::Dropped;
                want = std::min<size_t>(want, static_cast<size_t>(options_.dropAfter - taken));
            }
            if (options_.stallAfter >= 0) want = std::min<size_t>(want, static_cast<size_t>(options_.stallAfter - taken));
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
                    readySince = NowMs();  // the printer was busy, not waiting
                    continue;
                }
                want = std::min<size_t>(want, static_cast<size_t>(due));
            }
            pollfd p{fd_, POLLIN, 0};
            if (Wait(&p, 1, 200) == 0) {
                if (NowMs() - readySince >= idleMs) return JobEnd::Idle;
                continue;
            }
            const ssize_t n = read(fd_, buffer, want);
            if (n > 0) {
                take(buffer, static_cast<size_t>(n));
                taken += n;
                readySince = NowMs();
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                if (NowMs() - readySince >= idleMs) return JobEnd::Idle;
                continue;
            }
            if (n < 0 && errno == ECONNRESET) return JobEnd::HostReset;
            return JobEnd::Finished;  // the host closed the line (EOF, or EIO on a pseudo-terminal)
        }
    }

    // The bytes of a stalled job that a host left on a pseudo-terminal when it gave up.
    uint64_t discarded() const { return discarded_; }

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

    // A printer that stopped reading still notices when the host gives up on it; after --idle
    // seconds without the host giving up, it closes the line itself.
    JobEnd WaitForHangUp(uint64_t idleMs) {
        const uint64_t since = NowMs();
        for (;;) {
            if (Stopping()) return JobEnd::Interrupted;
            pollfd p{fd_, static_cast<short>(pty_ ? 0 : POLLRDHUP), 0};
            if (Wait(&p, 1, 200) > 0 && (p.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0) return JobEnd::Stalled;
            if (NowMs() - since >= idleMs) return JobEnd::StalledIdle;
        }
    }

    // What a host that gave up left unread on the pseudo-terminal belongs to the job it gave up
    // on: read and dropped while the line is still hung up (no host has it open), so it is not
    // taken as the next job.
    uint64_t DiscardUnread() {
        uint64_t dropped = 0;
        char buffer[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0 || (p.revents & POLLHUP) == 0 || (p.revents & POLLIN) == 0) return dropped;
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) return dropped;
            dropped += static_cast<uint64_t>(n);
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
    uint64_t discarded_ = 0;
};

// Runs one job on the line fd to its end: the capture, the answers, the summary line. The
// caller's dropLine deals with the line (closes a connection) before the line is written, so a
// host sees the end of its job first. Returns how the job ended; *whole is false when its capture
// could not be written whole. *nextNumber moves past the job's number.
JobEnd RunJob(const ServeOptions &options, int fd, bool pty, int *nextNumber, bool *whole,
              const std::function<void(JobEnd)> &dropLine, std::ostream &out) {
    const StatusLine line(fd, pty);
    Job job(options, line);
    job.Create(*nextNumber);
    *nextNumber = job.number() + 1;
    JobEnd end;
    {
        JobReader reader(options, fd, pty);
        end = reader.Read([&job](const char *data, size_t n) { job.Take(data, n); });
        job.NoteDiscarded(reader.discarded());
    }
    dropLine(end);
    *whole = job.Finish(end, out);
    return end;
}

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
    CFileDescriptor listener(socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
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

    int jobs = 0, next = options.firstNumber;
    bool allWhole = true;
    const uint64_t idleMs = static_cast<uint64_t>(options.idleSeconds) * 1000u;
    while (!Stopping() && (options.jobs == 0 || jobs < options.jobs)) {
        pollfd p{listener.get(), POLLIN, 0};
        if (Wait(&p, 1, 500) == 0) continue;
        CFileDescriptor connection(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.get() < 0) continue;
        // The first byte, or the end of a probe's connection, decides whether this is a job. A
        // host that connects and sends nothing is let go after the idle time, so that it does
        // not hold up the hosts behind it.
        const uint64_t connected = NowMs();
        bool silent = false;
        for (;;) {
            pollfd c{connection.get(), POLLIN, 0};
            if (Stopping() || Wait(&c, 1, 200) > 0) break;
            if (NowMs() - connected >= idleMs) {
                silent = true;
                break;
            }
        }
        if (silent) {
            out << "a host connected and sent nothing for " << options.idleSeconds << " s: closed, no job" << std::endl;
            continue;
        }
        if (Stopping() || !HasData(connection.get(), false)) continue;
        ++jobs;
        bool whole = true;
        RunJob(options, connection.get(), false, &next, &whole, [&connection](JobEnd end) {
            if (end == JobEnd::Dropped || end == JobEnd::StalledIdle) {
                // A reset, as an unplugged printer's line gives, not an orderly end of the job.
                const linger reset{1, 0};
                setsockopt(connection.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            }
            connection.Reset();
        }, out);
        allWhole = allWhole && whole;
    }
    return allWhole ? 0 : kExitJobFailed;
}

// ---- pseudo-terminal -------------------------------------------------------------------------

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

// ---- options ---------------------------------------------------------------------------------

bool ParseCount(const std::string &name, const std::string &text, long long low, long long *value,
                std::string *reason, long long high = LLONG_MAX) {
    char *end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || number < low || number > high) {
        *reason = name + " must be a whole number " +
                  (high == LLONG_MAX ? "of at least " + std::to_string(low)
                                     : "from " + std::to_string(low) + " to " + std::to_string(high)) +
                  ", not \"" + text + "\"";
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
        const struct {
            const char *name;
            bool *flag;
        } flags[] = {{"--listen-any", &options->listenAny}, {"--pty", &options->pty},
                     {"--paper-out", &options->paperOut},   {"--cover-open", &options->coverOpen},
                     {"--offline", &options->offline},      {"--no-status", &options->noStatus}};
        bool flag = false;
        for (const auto &f : flags) {
            if (name == f.name && !hasValue) *f.flag = flag = true;
        }
        if (flag) continue;
        for (const auto &f : flags) {
            if (name == f.name) {
                *reason = name + " takes no value";
                return false;
            }
        }
        static const char *const kValued[] = {"--listen", "--out", "--png", "--stall-after", "--drop-after",
                                              "--slow", "--jobs", "--idle", "--paper-out-after"};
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
        else if (name == "--idle" && !ParseCount(name, value, 1, &options->idleSeconds, reason, kMaxIdleSeconds)) return false;
        else if (name == "--paper-out-after" && !ParseCount(name, value, 0, &options->paperOutAfter, reason)) return false;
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
           "line: bytes, forms, cuts, unknown commands, as view shows the capture. Jobs are taken one at\n"
           "a time: a host that connects while a job runs waits until it ends. Ctrl-C or SIGTERM ends\n"
           "the server; a job it interrupts is kept as DIR/job-NNNN.partial.prn, one that cannot be\n"
           "written whole (a full disk) is reported as failed and kept as DIR/job-NNNN.failed.prn.\n"
           "Numbering goes on after the captures DIR holds; several servers may share DIR, and none\n"
           "writes over a file or through a link there.\n"
           "  --listen HOST:PORT   raw TCP address to listen on (default 127.0.0.1:9100; [::1]:9100 for\n"
           "                       IPv6; port 0 takes a free port). Hosts print to LPT:tcp://HOST:PORT\n"
           "  --listen-any         allow an address other than loopback (other machines may print)\n"
           "  --pty                listen on a new pseudo-terminal instead; hosts print to COM:PATH\n"
           "  --out DIR            where the captures go (default out/serve)\n"
           "  --png DIR            also render each job's paper as DIR/job-NNNN.png\n"
           "  --jobs N             end after N jobs\n"
           "  --idle SECONDS       a connection that sends nothing for this long is closed (default 30,\n"
           "                       at most 86400); a job ends there and is kept. On a pseudo-terminal\n"
           "                       the line stays open and what comes later is a new job\n"
           "Status: the printer answers the real-time request DLE EOT n (n 1-4: printer, offline cause,\n"
           "error, paper sensor) at once, and GS r n (1: paper sensor, 2: drawer) when it reaches it in\n"
           "the job, each with one byte as an ESC/POS printer does. To try a host's handling:\n"
           "  --paper-out          the paper is out: DLE EOT says so, GS r is never answered\n"
           "  --paper-out-after N  the paper runs out after N bytes of each job\n"
           "  --cover-open         the cover is open: DLE EOT says so, GS r is never answered\n"
           "  --offline            the printer is offline: DLE EOT says so, GS r is never answered\n"
           "  --no-status          answers no status request at all, as a write-only line\n"
           "Misbehaving, to test a host (the printer's receive buffer is then the system's smallest;\n"
           "on a pseudo-terminal the printer holds the line off with XOFF instead):\n"
           "  --stall-after N      stop reading after N bytes of a job, as a jammed printer (the line\n"
           "                       is closed after --idle seconds if the host does not give up)\n"
           "  --drop-after N       reset the connection after N bytes of a job (on a pseudo-terminal:\n"
           "                       close it, as an unplugged printer, and open a new one)\n"
           "  --slow BYTES_PER_S   read no faster than that\n"
           "Exit status: 0 when stopped; 1 when some job's capture could not be written whole; 2 for a\n"
           "usage error or an address it may not or cannot listen on.\n";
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
    // A restart on the same folder goes on where the captures there end, so a job's number
    // names one job for as long as the folder is kept (and nothing there is overwritten).
    InstallSignals();
    const int highest = HighestCaptureNumber(options.outDir);
    if (highest > 0) {
        options.firstNumber = highest + 1;
        std::cout << options.outDir << " holds captures up to job " << highest << ": the next job is job "
                  << options.firstNumber << std::endl;
    }
    const int status = options.pty ? ServePty(options, std::cout, std::cerr) : ServeTcp(options, std::cout, std::cerr);
    if (status == 0 || status == kExitJobFailed) {
        std::cout << "stopped" << (stopSignal == SIGINT ? " (interrupted)" : stopSignal == SIGTERM ? " (terminated)" : "")
                  << std::endl;
    }
    return status;
}

}  // namespace invoiceprint
