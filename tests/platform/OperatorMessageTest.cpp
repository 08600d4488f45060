#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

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

}  // namespace
}  // namespace invoiceprint
