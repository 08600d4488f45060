#include "e2e/OperatorMessageHook.h"

namespace e2e {
namespace {
std::vector<OperatorMessage> &Messages() {
    static std::vector<OperatorMessage> messages;
    return messages;
}
}  // namespace

const std::vector<OperatorMessage> &OperatorMessages() { return Messages(); }
void ClearOperatorMessages() { Messages().clear(); }

}  // namespace e2e

extern "C" __attribute__((visibility("default"))) void InvoicePrintOperatorMessage(const char *gbkText, int icon) {
    e2e::Messages().push_back({gbkText != nullptr ? gbkText : "", icon});
}
