// A printer that answers status, for tests: on a pseudo-terminal's master (the library opens the
// slave, "COM:/dev/pts/N") or on TCP (127.0.0.1, an ephemeral port, one connection at a time),
// it keeps every byte that arrives and answers as an ESC/POS printer does:
//   DLE EOT n (10 04 n) at once: n=1 0x12 | 0x08 offline; n=2 0x12 | 0x04 cover open | 0x20 paper
//     out; n=3 0x12; n=4 0x12 | 0x60 paper out (a printer without paper, or with its cover
//     open, is offline);
//   GS r 1 (1D 72 01) when it reaches it in its input: 0x00, or 0x0C without paper; never while
//     it is offline, as a stopped printer does not take its input.
// It can misbehave as the tests need: answer nothing at all, answer late, send line noise (0xFF)
// before each answer, run out of paper after N bytes (and then leave the page's question
// unanswered, or answer it with the sensor's 0x0C), stop reading after N bytes, or drop the line
// (close it) after N bytes.
#ifndef INVOICEPRINT_TESTS_SUPPORT_ANSWERINGPRINTER_H
#define INVOICEPRINT_TESTS_SUPPORT_ANSWERINGPRINTER_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackListener.h"

namespace testsupport {

struct PrinterBehaviour {
    bool answers = true;       // false: never answers anything (a write-only line)
    bool paperOut = false;
    bool coverOpen = false;
    bool offline = false;
    size_t paperOutAfter = 0;  // the paper runs out once this many bytes have come (0: never)
    size_t stallAfter = 0;     // stops reading once this many bytes have come (0: never)
    size_t dropAfter = 0;      // closes the line once this many bytes have come (0: never)
    int statusDelayMs = 0;     // real-time answers this late
    int pageDelayMs = 0;       // the page's answer this late after the printer reached it
    bool noise = false;        // 0xFF before every answer
    bool sensorAnswersPage = false;  // without paper the page's question is answered 0x0C
};

class AnsweringPrinter {
public:
    enum class Line { PseudoTerminal, Tcp };

    AnsweringPrinter(Line line, const PrinterBehaviour &behaviour) : line_(line), behaviour_(behaviour) {
        if (line == Line::PseudoTerminal) {
            int slave = -1;
            char name[128];
            if (openpty(&channel_, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
            termios t{};
            tcgetattr(slave, &t);
            cfmakeraw(&t);
            tcsetattr(slave, TCSANOW, &t);
            // The test keeps a slave open so that the master reads on between the library's opens.
            slave_ = slave;
            device_ = std::string("COM:") + name;
        } else {
            int port = 0;
            listener_ = LoopbackListener(4, &port);
            if (listener_ < 0) throw std::runtime_error("listen");
            device_ = "LPT:tcp://127.0.0.1:" + std::to_string(port);
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~AnsweringPrinter() {
        Stop();
        if (channel_ >= 0) close(channel_);
        if (slave_ >= 0) close(slave_);
        if (listener_ >= 0) close(listener_);
    }
    AnsweringPrinter(const AnsweringPrinter &) = delete;
    AnsweringPrinter &operator=(const AnsweringPrinter &) = delete;

    const std::string &device() const { return device_; }

    // Waits until nothing has arrived for 300 ms, then returns every byte received so far.
    std::string Received() {
        size_t seen = SIZE_MAX;
        for (;;) {
            const size_t now = count_.load();
            if (now == seen) break;
            seen = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    int connections() const { return connections_.load(); }

    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void Run() {
        if (line_ == Line::PseudoTerminal) {
            Serve(channel_);
            return;
        }
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            ++connections_;
            Serve(connection);
            close(connection);
        }
    }

    // Reads and answers one line until it ends, the printer drops it, or the test stops.
    void Serve(int fd) {
        char buffer[4096];
        due_.clear();
        while (!stop_) {
            SendDue(fd);
            const size_t got = count_.load();
            if (behaviour_.stallAfter > 0 && got >= behaviour_.stallAfter) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (behaviour_.dropAfter > 0 && got >= behaviour_.dropAfter) {
                if (line_ == Line::PseudoTerminal) {
                    close(channel_);
                    channel_ = -1;
                } else {
                    const linger reset{1, 0};
                    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                }
                // Wait for the end without reading again.
                while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return;
            }
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) continue;
            size_t want = sizeof buffer;
            if (behaviour_.stallAfter > 0) want = std::min(want, behaviour_.stallAfter - got);
            if (behaviour_.dropAfter > 0) want = std::min(want, behaviour_.dropAfter - got);
            const ssize_t n = read(fd, buffer, want);
            if (n <= 0) {
                if (line_ == Line::Tcp) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            for (ssize_t i = 0; i < n; ++i) Take(fd, static_cast<uint8_t>(buffer[i]));
        }
    }

    void Take(int fd, uint8_t byte) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back(static_cast<char>(byte));
        }
        ++count_;
        if (behaviour_.paperOutAfter > 0 && count_.load() >= behaviour_.paperOutAfter) paperGone_ = true;
        pending_.push_back(static_cast<char>(byte));
        if (pending_.size() > 3) pending_.erase(0, pending_.size() - 3);
        if (pending_.size() < 3 || !behaviour_.answers) return;
        const uint8_t a = static_cast<uint8_t>(pending_[0]), b = static_cast<uint8_t>(pending_[1]),
                      n = static_cast<uint8_t>(pending_[2]);
        const bool noPaper = behaviour_.paperOut || paperGone_;
        const bool offline = behaviour_.offline || behaviour_.coverOpen || noPaper;
        uint8_t answer;
        if (a == 0x10 && b == 0x04 && n >= 1 && n <= 4) {
            answer = 0x12;
            if (n == 1 && offline) answer |= 0x08;
            if (n == 2 && behaviour_.coverOpen) answer |= 0x04;
            if (n == 2 && noPaper) answer |= 0x20;
            if (n == 4 && noPaper) answer |= 0x60;
        } else if (a == 0x1D && b == 0x72 && n == 1) {
            if (offline && !(noPaper && behaviour_.sensorAnswersPage)) return;
            answer = noPaper ? 0x0C : 0x00;
        } else {
            return;
        }
        pending_.clear();
        const int delay = a == 0x10 ? behaviour_.statusDelayMs : behaviour_.pageDelayMs;
        const auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
        if (behaviour_.noise) due_.push_back({at, 0xFF});
        due_.push_back({at, answer});
        SendDue(fd);
    }

    // Writes the answers whose time has come, in order.
    void SendDue(int fd) {
        const auto now = std::chrono::steady_clock::now();
        while (!due_.empty() && due_.front().at <= now) {
            const ssize_t ignored = write(fd, &due_.front().byte, 1);
            (void)ignored;
            due_.erase(due_.begin());
        }
    }

    struct Due {
        std::chrono::steady_clock::time_point at;
        uint8_t byte;
    };
    std::vector<Due> due_;

    Line line_;
    PrinterBehaviour behaviour_;
    int channel_ = -1;  // the pseudo-terminal's master
    int slave_ = -1;
    int listener_ = -1;
    std::string device_;
    std::string pending_;  // the last bytes, for the next request
    bool paperGone_ = false;
    std::mutex mutex_;
    std::string received_;
    std::atomic<size_t> count_{0};
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testsupport

#endif  // INVOICEPRINT_TESTS_SUPPORT_ANSWERINGPRINTER_H
