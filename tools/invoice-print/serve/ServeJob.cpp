#include "serve/ServeJob.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "PaperModel.h"
#include "PngRenderer.h"
#include "Viewer.h"
#include "serve/CaptureSummary.h"
#include "serve/ServeCaptureFile.h"
#include "serve/ServeSignals.h"
#include "serve/ServeStatus.h"

namespace invoiceprint {
namespace {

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

}  // namespace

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

bool HasData(int fd, bool pty) {
    if (pty) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
    }
    char byte;
    return recv(fd, &byte, 1, MSG_PEEK) > 0;
}

}  // namespace invoiceprint
