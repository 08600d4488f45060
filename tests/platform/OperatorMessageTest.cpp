#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include <string>
#include <vector>

#include "common/GbkLiterals.h"
#include "platform/Env.h"

namespace {
std::vector<std::pair<std::string, int>> hookCalls;
}

// This test program is a host that shows operator messages itself.
extern "C" void InvoicePrintOperatorMessage(const char *gbkText, int icon) { hookCalls.emplace_back(gbkText, icon); }

namespace invoiceprint {
namespace {

TEST(OperatorMessageTest, HostHookReceivesTheGbkTextAndIcon) {
    hookCalls.clear();
    Env::Default()->OperatorMessage(gbk::kMsgSendFailed, 1);
    Env::Default()->OperatorMessage(gbk::kMsgInitFailed, 0);
    ASSERT_EQ(2u, hookCalls.size());
    EXPECT_EQ(gbk::kMsgSendFailed, hookCalls[0].first);
    EXPECT_EQ(1, hookCalls[0].second);
    EXPECT_EQ(gbk::kMsgInitFailed, hookCalls[1].first);
    EXPECT_EQ(0, hookCalls[1].second);
}

// Runs the hook-less helper with standard input from /dev/null and in a session of its own, so
// it has no terminal at all, and returns what it wrote to standard error and standard output.
void RunFallbackHelper(std::string *err, std::string *out, int *status) {
    int errPipe[2], outPipe[2];
    ASSERT_EQ(0, pipe(errPipe));
    ASSERT_EQ(0, pipe(outPipe));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setsid();
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        execl(IP_FALLBACK_HELPER, IP_FALLBACK_HELPER, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(errPipe[1]);
    close(outPipe[1]);
    char buffer[512];
    ssize_t n;
    while ((n = read(errPipe[0], buffer, sizeof buffer)) > 0) err->append(buffer, static_cast<size_t>(n));
    while ((n = read(outPipe[0], buffer, sizeof buffer)) > 0) out->append(buffer, static_cast<size_t>(n));
    close(errPipe[0]);
    close(outPipe[0]);
    waitpid(pid, status, 0);
}

TEST(OperatorMessageTest, WithoutAHookTheTextGoesToStandardErrorInUtf8AndReturnsWithoutATerminal) {
    std::string err, out;
    int status = -1;
    RunFallbackHelper(&err, &out, &status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ("初始化票据打印机失败，请检查票据打印机的状态\n", err);
    EXPECT_EQ("", out);
}

// Everything the terminal shows until text appears or the helper's end closes it, a minute at
// most (only a test gone wrong waits that long).
bool ReadTerminalUntil(int master, const std::string &text, std::string *shown) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[512];
    while (shown->find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return false;  // EIO: the helper has gone and the terminal with it
        shown->append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// On a terminal the message is shown in UTF-8 (a byte that is no GBK character as "?"), the
// operator is asked for Enter, and the library returns only once Enter is pressed: the line
// typed before Enter is the wait's, the next line is left to the host.
TEST(OperatorMessageTest, OnATerminalTheFallbackWaitsForEnter) {
    int master = -1;
    termios settings{};
    cfmakeraw(&settings);
    settings.c_iflag |= ICRNL;  // a terminal's Enter is CR, read as LF
    settings.c_lflag |= ICANON;
    pid_t pid = forkpty(&master, nullptr, &settings, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(IP_FALLBACK_HELPER, IP_FALLBACK_HELPER, "\xD6\xD0\xFF\x41", static_cast<char *>(nullptr));
        _exit(127);
    }
    std::string shown;
    const bool prompted = ReadTerminalUntil(master, "[Enter]", &shown);
    EXPECT_TRUE(prompted) << shown;
    if (prompted) {
        EXPECT_EQ(shown.substr(0, shown.find("[Enter]")), "中?A\n") << shown;
        const std::string typed = "first\rsecond\r";
        EXPECT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        EXPECT_TRUE(ReadTerminalUntil(master, "after: ", &shown)) << shown;
        ReadTerminalUntil(master, "\n", &shown);
        std::string rest = shown.substr(shown.find("after: "));
        EXPECT_TRUE(ReadTerminalUntil(master, "after: second", &rest)) << "the wait did not take the first line: " << shown;
    }
    kill(pid, SIGKILL);  // ends only a helper that is still waiting after a failure
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
}

}  // namespace
}  // namespace invoiceprint
