// The operator-message and progress hooks of the end-to-end test program: the library finds them
// with dlsym and calls them instead of showing a message, and the tests read back what they were
// given. Defined once
// for the whole test program (OperatorMessageHook.cpp); every end-to-end test can use it.
#ifndef INVOICEPRINT_TESTS_E2E_OPERATORMESSAGEHOOK_H
#define INVOICEPRINT_TESTS_E2E_OPERATORMESSAGEHOOK_H

#include <chrono>
#include <string>
#include <vector>

namespace e2e {

struct OperatorMessage {
    std::string gbkText;
    int icon;
};

// Every message since the last ClearOperatorMessages, in order.
const std::vector<OperatorMessage> &OperatorMessages();
void ClearOperatorMessages();

struct ProgressCall {
    int bytesSent;
    int bytesTotal;
    std::chrono::steady_clock::time_point at;
};

// Every call of the progress hook since the last ClearProgressCalls, in order.
const std::vector<ProgressCall> &ProgressCalls();
void ClearProgressCalls();

}  // namespace e2e

#endif  // INVOICEPRINT_TESTS_E2E_OPERATORMESSAGEHOOK_H
