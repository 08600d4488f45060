#include "host/OperatorMessages.h"

#include <cstdio>
#include <string>

#include "host/ProgressBar.h"
#include "TextCodec.h"

namespace invoiceprint {
namespace {
int messageCount = 0;
}  // namespace

int OperatorMessageCount() { return messageCount; }

}  // namespace invoiceprint

extern "C" __attribute__((visibility("default"))) void InvoicePrintOperatorMessage(const char *gbkText, int icon) {
    ++invoiceprint::messageCount;
    invoiceprint::BreakProgressLine();
    const std::string text = invoiceprint::GbkToUtf8Text(gbkText != nullptr ? gbkText : "");
    // Returning is the acknowledgement: a command-line run has nobody to press OK.
    std::fprintf(stderr, "invoice-print: printer message%s: %s\n", icon == 1 ? " (stop)" : "", text.c_str());
    std::fflush(stderr);
}
