// The tool's operator-message hook. The library finds InvoicePrintOperatorMessage in the program
// (exported with -rdynamic) and calls it instead of its own fallback; the tool shows the text on
// standard error in UTF-8 and counts it, so a command can say that the printer complained.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_OPERATORMESSAGES_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_OPERATORMESSAGES_H

extern "C" void InvoicePrintOperatorMessage(const char *gbkText, int icon);

namespace invoiceprint {

// Messages shown since the program started.
int OperatorMessageCount();

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_OPERATORMESSAGES_H
