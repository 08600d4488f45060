// A tool process running in the background, for the tests of invoice-print serve.
#ifndef INVOICEPRINT_TESTS_TOOLS_SERVETESTSUPPORT_H
#define INVOICEPRINT_TESTS_TOOLS_SERVETESTSUPPORT_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace invoiceprint {
namespace tooltest {

using Clock = std::chrono::steady_clock;

// A tool process running in the background with its standard output on a pipe, read line by
// line against a deadline. Killed at the end if it has not exited by then.
class Background {
public:
    // fileSizeLimit, when not 0, is the largest file the process may write (RLIMIT_FSIZE), as a
    // disk that is full beyond it; the signal of that limit is ignored, so writes fail instead.
    Background(const std::string &dir, const std::vector<std::string> &args, rlim_t fileSizeLimit = 0) {
        // The pipe is not inherited by the other tests' children, and the child allocates
        // nothing (servers are started from several threads at once; see StartTool).
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<char *> argv{const_cast<char *>(IP_TOOL_PATH)};
        for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            if (fileSizeLimit != 0) {
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                signal(SIGXFSZ, SIG_IGN);
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
            }
            dup2(out[1], 1);
            execv(IP_TOOL_PATH, argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
    }
    ~Background() {
        if (pid_ > 0 && status_ == kRunning) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    Background(const Background &) = delete;
    Background &operator=(const Background &) = delete;

    // The next whole line that starts with prefix, skipping others; empty when none comes in time.
    std::string LineStartingWith(const std::string &prefix, std::chrono::milliseconds within) {
        const auto deadline = Clock::now() + within;
        for (;;) {
            for (size_t end; (end = buffered_.find('\n')) != std::string::npos;) {
                const std::string line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                if (line.compare(0, prefix.size(), prefix) == 0) return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return "";
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[512];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffered_.append(chunk, static_cast<size_t>(n));
        }
    }
    // The device a host prints to, from the "listening on" line.
    std::string Device(std::chrono::milliseconds within = std::chrono::milliseconds(30000)) {
        const std::string line = LineStartingWith("listening on ", within);
        const size_t at = line.find("(device ");
        return at == std::string::npos ? "" : line.substr(at + 8, line.size() - at - 9);
    }
    void Signal(int signal) { kill(pid_, signal); }
    // The exit status, or -1 when the process has not exited within the bound (it is then killed).
    int Wait(std::chrono::milliseconds within) {
        const auto deadline = Clock::now() + within;
        while (status_ == kRunning && Clock::now() < deadline) {
            int status = 0;
            rusage usage{};
            if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                peakKiB_ = usage.ru_maxrss;
                return status_;
            }
            usleep(20000);
        }
        return status_ == kRunning ? -1 : status_;
    }
    // The process's peak resident memory in KiB (ru_maxrss), once Wait has seen it exit.
    long peakKiB() const { return peakKiB_; }

private:
    static constexpr int kRunning = -2;
    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = kRunning;
    long peakKiB_ = 0;
    std::string buffered_;
};

// A host's end of serve's line, from the device a host prints to: a TCP connection for
// LPT:tcp://HOST:PORT, the pseudo-terminal's slave (raw) for COM:PATH. Reads against a deadline.
class LineClient {
public:
    explicit LineClient(const std::string &device) {
        const std::string tcp = "LPT:tcp://", com = "COM:";
        if (device.compare(0, tcp.size(), tcp) == 0) {
            const std::string where = device.substr(tcp.size());
            const size_t colon = where.rfind(':');
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(std::stoi(where.substr(colon + 1))));
            inet_pton(AF_INET, where.substr(0, colon).c_str(), &address.sin_addr);
            fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) Close();
        } else if (device.compare(0, com.size(), com) == 0) {
            fd_ = open(device.substr(com.size()).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            termios raw{};
            if (fd_ >= 0 && tcgetattr(fd_, &raw) == 0) {
                cfmakeraw(&raw);
                tcsetattr(fd_, TCSANOW, &raw);
            }
        }
    }
    ~LineClient() { Close(); }
    LineClient(const LineClient &) = delete;
    LineClient &operator=(const LineClient &) = delete;

    bool ok() const { return fd_ >= 0; }
    bool Send(const std::string &bytes) {
        size_t sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            const ssize_t n = write(fd_, bytes.data() + sent, bytes.size() - sent);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return sent == bytes.size();
    }
    // Up to count bytes that come within the bound (fewer when no more come, or the line ends).
    std::string Read(size_t count, std::chrono::milliseconds within) {
        std::string got;
        const auto deadline = Clock::now() + within;
        while (fd_ >= 0 && got.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[64];
            const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // Whether the other end closed the line within the bound (end of file, a reset, or EIO).
    bool ClosedByPrinter(std::chrono::milliseconds within) {
        const auto deadline = Clock::now() + within;
        while (fd_ >= 0 && Clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buffer[64];
            if (read(fd_, buffer, sizeof buffer) <= 0) return true;
        }
        return false;
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

}  // namespace tooltest
}  // namespace invoiceprint

#endif  // INVOICEPRINT_TESTS_TOOLS_SERVETESTSUPPORT_H
