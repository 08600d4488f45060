/*
 * Shows a GBK message to the operator, either through a function the host process exports or as
 * UTF-8 on standard error. The terminal path waits for Enter when standard input is a terminal, so
 * the calling thread blocks there until the operator answers.
 */
#include "platform/posix/OperatorMessage.h"

#include <dlfcn.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "invoiceprint/InvoicePrint.h"

namespace invoiceprint {
namespace {

// Resumes after a partial or interrupted write; on another error the rest of the text is dropped
// without a report.
void WriteAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// End of input or a read error counts as an answer, so a closed terminal cannot keep the loop
// spinning.
void WaitForEnter() {
    char c;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n' || c == '\r') return;
    }
}

}  // namespace

std::string GbkToUtf8(const char *gbkText) {
    std::string out;
    if (gbkText == nullptr) return out;
    iconv_t cd = ::iconv_open("UTF-8", "GBK");
    // Without a converter the GBK bytes are returned as they are.
    if (cd == reinterpret_cast<iconv_t>(-1)) return gbkText;
    char *in = const_cast<char *>(gbkText);
    size_t inLeft = std::strlen(gbkText);
    char chunk[256];
    while (inLeft > 0) {
        char *dst = chunk;
        size_t dstLeft = sizeof chunk;
        size_t result = ::iconv(cd, &in, &inLeft, &dst, &dstLeft);
        // Saved at once, because the append below may change errno.
        int error = errno;
        out.append(chunk, static_cast<size_t>(dst - chunk));
        if (result != static_cast<size_t>(-1)) continue;
        // The chunk is full; iconv has already advanced in and inLeft, so the next round continues
        // from there.
        if (error == E2BIG) continue;
        // An invalid or cut-off character: show it as '?' and go on after its first byte.
        out.push_back('?');
        ++in;
        --inLeft;
    }
    ::iconv_close(cd);
    return out;
}

void ShowOperatorMessage(const char *gbkText, int icon) {
    const char *text = gbkText != nullptr ? gbkText : "";
    // A GUI host shows its own modal dialog; the library cannot know how.
    void *symbol = ::dlsym(RTLD_DEFAULT, INVOICEPRINT_OPERATOR_MESSAGE_SYMBOL);
    if (symbol != nullptr) {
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
