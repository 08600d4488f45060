// How an operator message reaches the operator on POSIX: through the host's hook when the host
// defines one, else on standard error and, when there is a terminal, with a wait for Enter.
#ifndef INVOICEPRINT_PLATFORM_POSIX_OPERATORMESSAGE_H
#define INVOICEPRINT_PLATFORM_POSIX_OPERATORMESSAGE_H

#include <string>

namespace invoiceprint {

// Returns once the message has been acknowledged: the hook returned, Enter was pressed on the
// terminal, the terminal closed, or at once when standard input is no terminal.
void ShowOperatorMessage(const char *gbkText, int icon);

// GBK bytes as UTF-8; a byte sequence that is no GBK character becomes '?'.
std::string GbkToUtf8(const char *gbkText);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_POSIX_OPERATORMESSAGE_H
