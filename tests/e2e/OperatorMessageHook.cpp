/*
 * Exported C hooks append each call to function-local static lists, which the accessors expose
 * until a test clears them.
 */
#include "e2e/OperatorMessageHook.h"

namespace e2e {
namespace {
std::vector<OperatorMessage> &Messages() {
    static std::vector<OperatorMessage> messages;
    return messages;
}
std::vector<ProgressCall> &Progress() {
    static std::vector<ProgressCall> calls;
    return calls;
}
}  // namespace

// This refers to the live list, so later calls and a clear show through it.
const std::vector<ProgressCall> &ProgressCalls() { return Progress(); }
void ClearProgressCalls() { Progress().clear(); }

const std::vector<OperatorMessage> &OperatorMessages() { return Messages(); }
void ClearOperatorMessages() { Messages().clear(); }

}  // namespace e2e

extern "C" __attribute__((visibility("default"))) void InvoicePrintOperatorMessage(const char *gbkText, int icon) {
    // Null text is stored as an empty string, since std::string can't be built from null.
    e2e::Messages().push_back({gbkText != nullptr ? gbkText : "", icon});
}

extern "C" __attribute__((visibility("default"))) void InvoicePrintProgress(int bytesSent, int bytesTotal) {
    e2e::Progress().push_back({bytesSent, bytesTotal, std::chrono::steady_clock::now()});
}
