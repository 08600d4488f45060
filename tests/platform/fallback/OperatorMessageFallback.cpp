// A host without the operator-message hook: shows one message through the library's default
// environment, so the fallback on standard error and the terminal can be watched from outside.
// With an argument, the argument's bytes are the message (GBK), and after the message the helper
// reads one line of standard input and writes it back as "after: LINE", so a test sees what the
// message's wait for Enter left unread.
#include <cstdio>

#include "common/GbkLiterals.h"
#include "platform/Env.h"

int main(int argc, char **argv) {
    invoiceprint::Env::Default()->OperatorMessage(argc > 1 ? argv[1] : invoiceprint::gbk::kMsgInitFailed, 0);
    if (argc > 1) {
        char line[256];
        std::printf("after: %s", std::fgets(line, sizeof line, stdin) != nullptr ? line : "(end of input)\n");
    }
    return 0;
}
