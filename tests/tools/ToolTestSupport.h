// Runs the built invoice-print in a temporary directory of its own and gathers what it says.
#ifndef INVOICEPRINT_TESTS_TOOLS_TOOLTESTSUPPORT_H
#define INVOICEPRINT_TESTS_TOOLS_TOOLTESTSUPPORT_H

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TextCodec.h"
#include "support/PseudoTerminal.h"
#include "support/TestFiles.h"

namespace invoiceprint {
namespace tooltest {

struct ToolRun {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

using testsupport::ReadFile;
using testsupport::WriteFile;

inline std::string SourcePath(const std::string &relative) { return std::string(IP_SOURCE_DIR) + "/" + relative; }

using testsupport::TempDir;

// A run of the tool started in directory dir, standard input from /dev/null, its output going to
// files in dir; Finish waits for it. Several may run at once, each in its own directory.
struct ToolProcess {
    pid_t pid = -1;
    std::string dir;
};

inline ToolProcess StartTool(const std::string &dir, const std::vector<std::string> &args,
                             const std::string &program = IP_TOOL_PATH) {
    const std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
    // Everything the child needs is made before the fork: tests start tools from several threads
    // at once, and a child that allocates may find the allocator's lock held by a thread that
    // does not exist in it, and never exec.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return ToolProcess{pid, dir};
}

inline ToolRun FinishTool(const ToolProcess &process) {
    ToolRun run;
    int status = 0;
    if (process.pid > 0 && waitpid(process.pid, &status, 0) == process.pid && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    run.out = ReadFile(process.dir + "/.stdout");
    run.err = ReadFile(process.dir + "/.stderr");
    return run;
}

// Runs the tool with args in directory dir and waits for it.
inline ToolRun RunTool(const std::string &dir, const std::vector<std::string> &args,
                       const std::string &program = IP_TOOL_PATH) {
    return FinishTool(StartTool(dir, args, program));
}

inline bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// A printer that takes its bytes at the printer's pace, for a test that needs a job still running
// when it acts: a pseudo-terminal in raw mode, its slave the device (a character device, which the
// library paces as it paces a printer's port; a regular file it writes at once), its master read
// by the test. The tool prints to it as device(); whatever came is gathered without waiting.
class PtyPrinter {
public:
    PtyPrinter() {
        if (!testsupport::OpenRawPseudoTerminal(&master_, &slave_, &slavePath_)) return;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPrinter() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    PtyPrinter(const PtyPrinter &) = delete;
    PtyPrinter &operator=(const PtyPrinter &) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string &slavePath() const { return slavePath_; }
    std::string device() const { return "LPT:" + slavePath_; }
    // Everything that came since the last Take.
    std::string Take() {
        Gather();
        std::string taken;
        taken.swap(received_);
        return taken;
    }
    // Waits, at most 20 s, until a byte has come since the last Take.
    bool WaitForBytes() {
        for (int i = 0; i < 2000; ++i) {
            Gather();
            if (!received_.empty()) return true;
            ::usleep(10 * 1000);
        }
        return false;
    }

private:
    void Gather() {
        char buffer[4096];
        ssize_t n = 0;
        while (master_ >= 0 && (n = ::read(master_, buffer, sizeof buffer)) > 0) {
            received_.append(buffer, static_cast<size_t>(n));
        }
    }

    int master_ = -1;
    int slave_ = -1;  // held, so that what the tool wrote stays readable once it has gone
    std::string slavePath_;
    std::string received_;
};

// GBK bytes of UTF-8 test text; every "\n" becomes CR LF, as in a template file.
inline std::string GbkTemplate(const std::string &utf8) {
    std::string crlf;
    for (char c : utf8) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    std::string gbk, error;
    Utf8ToGbk(crlf, &gbk, &error);
    return gbk;
}

}  // namespace tooltest
}  // namespace invoiceprint

#endif  // INVOICEPRINT_TESTS_TOOLS_TOOLTESTSUPPORT_H
