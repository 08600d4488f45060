// The operator-message hook of the end-to-end test program: the library finds it with dlsym and
// calls it instead of showing a message, and the tests read back what it was given. Defined once
// for the whole test program (OperatorMessageHook.cpp); every end-to-end test can use it.
#ifndef INVOICEPRINT_TESTS_E2E_OPERATORMESSAGEHOOK_H
#define INVOICEPRINT_TESTS_E2E_OPERATORMESSAGEHOOK_H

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

}  // namespace e2e

#endif  // INVOICEPRINT_TESTS_E2E_OPERATORMESSAGEHOOK_H
