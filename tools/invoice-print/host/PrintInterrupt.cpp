#include "host/PrintInterrupt.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "cli/CommandLine.h"

namespace invoiceprint {
namespace {

volatile sig_atomic_t interrupts = 0;
// The handler may use only what is async-signal-safe: the path is copied here beforehand, and
// the messages are put together with write and hand-made digits.
char sentFile[4096];
struct sigaction previous;

void Say(const char *text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void SayNumber(unsigned long long value) {
    char digits[24];
    char *p = digits + sizeof digits;
    *--p = '\0';
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    Say(p);
}

void OnInterrupt(int) {
    if (++interrupts == 1) {
        Say("\ninvoice-print: interrupted: finishing the page so the form stays aligned with the printer "
            "(press Ctrl-C again to stop at once and spoil the form)\n");
        return;
    }
    struct stat info;
    if (sentFile[0] != '\0' && ::stat(sentFile, &info) == 0) {
        Say("\ninvoice-print: stopped: ");
        SayNumber(static_cast<unsigned long long>(info.st_size));
        Say(" bytes were sent; the page is cut off and the form is spoiled: feed it out and realign the paper\n");
    } else {
        Say("\ninvoice-print: stopped: part of the page was sent; the page is cut off and the form is spoiled: feed "
            "it out and realign the paper\n");
    }
    ::_exit(kExitInterrupted);
}

}  // namespace

PrintInterrupt::PrintInterrupt(const std::string &file) {
    interrupts = 0;
    std::memset(sentFile, 0, sizeof sentFile);
    if (file.size() < sizeof sentFile) std::memcpy(sentFile, file.data(), file.size());
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Restarted calls, so the library's writes and pauses carry on as if nothing had come.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &previous);
}

PrintInterrupt::~PrintInterrupt() { ::sigaction(SIGINT, &previous, nullptr); }

bool PrintInterrupt::Requested() { return interrupts > 0; }

}  // namespace invoiceprint
