// How an operator message reaches the operator on POSIX: through the handler the host registered
// (HostHandlers.h), else through the host's exported hook when the host defines one, else on
// standard error and, when there is a terminal, with a wait for Enter.
#ifndef INVOICEPRINT_PLATFORM_POSIX_POSIXOPERATORMESSAGE_H
#define INVOICEPRINT_PLATFORM_POSIX_POSIXOPERATORMESSAGE_H

#include "platform/TextEncoding.h"  // GbkToUtf8, for the fallback

namespace invoiceprint {

// Returns once the message has been acknowledged: the hook returned, Enter was pressed on the
// terminal, the terminal closed, or at once when standard input is no terminal.
void ShowOperatorMessage(const char *gbkText, int icon);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_POSIX_POSIXOPERATORMESSAGE_H
