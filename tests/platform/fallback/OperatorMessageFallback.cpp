// A host without the operator-message hook: shows one message through the library's default
// environment, so the fallback on standard error and the terminal can be watched from outside.
#include "common/GbkLiterals.h"
#include "platform/Env.h"

int main() {
    invoiceprint::Env::Default()->OperatorMessage(invoiceprint::gbk::kMsgInitFailed, 0);
    return 0;
}
