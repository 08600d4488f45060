// The tool on a terminal of its own, as a cashier runs it: what the terminal shows is read as it
// goes, and what the cashier types is typed there.
#ifndef INVOICEPRINT_TESTS_TOOLS_TERMINALRUN_H
#define INVOICEPRINT_TESTS_TOOLS_TERMINALRUN_H

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace invoiceprint {
namespace tooltest {

// The tool on a terminal of its own, as a cashier runs it; Ctrl-C is typed on that terminal.
class TerminalRun {
public:
    TerminalRun(const std::string &dir, const std::vector<std::string> &args) {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            std::vector<char *> argv{const_cast<char *>(IP_TOOL_PATH)};
            for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
            argv.push_back(nullptr);
            execv(IP_TOOL_PATH, argv.data());
            _exit(127);
        }
    }
    ~TerminalRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    void Type(char c) { ASSERT_EQ(write(master_, &c, 1), 1); }
    // Reads the terminal until the tool exits (20 s at most); returns its exit status, -2 when it
    // did not exit.
    int Finish(std::string *screen) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int status = 0;
        bool exited = false;
        while (!exited && std::chrono::steady_clock::now() < deadline) {
            exited = waitpid(pid_, &status, WNOHANG) == pid_;
            // Once the tool has closed the terminal, poll says so at once: wait a little then.
            if (!ReadSome(screen)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!exited) return -2;
        pid_ = -1;
        while (ReadSome(screen)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    bool ReadSome(std::string *screen) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 50) != 1) return false;
        char buffer[512];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        screen->append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
};

}  // namespace tooltest
}  // namespace invoiceprint

#endif  // INVOICEPRINT_TESTS_TOOLS_TERMINALRUN_H
