#include "platform/posix/PosixOperatorMessage.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "invoiceprint/InvoicePrint.h"
#include "platform/HostHandlers.h"
#include "platform/TextEncoding.h"

namespace invoiceprint {
namespace {

void WriteAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void WaitForEnter() {
    char c;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n' || c == '\r') return;
    }
}

}  // namespace

void ShowOperatorMessage(const char *gbkText, int icon) {
    const char *text = gbkText != nullptr ? gbkText : "";
    // A handler the host registered through the C interface comes first.
    if (CallOperatorMessageHandler(text, icon)) return;
    // A GUI host shows its own modal dialog; the library cannot know how.
    void *symbol = ::dlsym(RTLD_DEFAULT, INVOICEPRINT_OPERATOR_MESSAGE_SYMBOL);
    if (symbol != nullptr) {
        // The host's code: a call back into a print from there is refused.
        const HostHandlerScope inside;
        reinterpret_cast<InvoicePrintOperatorMessageFn>(symbol)(text, icon);
        return;
    }
    WriteAll(STDERR_FILENO, GbkToUtf8(text) + "\n");
    if (::isatty(STDIN_FILENO)) {
        WriteAll(STDERR_FILENO, "[Enter]\n");
        WaitForEnter();
    }
}

}  // namespace invoiceprint
