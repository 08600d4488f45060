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

// Runs the tool with args in directory dir, standard input from /dev/null.
inline ToolRun RunTool(const std::string &dir, const std::vector<std::string> &args,
                       const std::string &program = IP_TOOL_PATH) {
    const std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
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
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ToolRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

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
