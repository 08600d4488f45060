/* A C host that does not export InvoicePrintOperatorMessage: its registered handler is told of a
 * failed printer initialisation, and once the handler is cleared the library's own fallback
 * writes the text to standard error. Run by c_interface_test with standard input from /dev/null,
 * so the fallback does not wait for Enter. */
#include "invoiceprint/invoiceprint.h"

#include <stdio.h>

static void ToStandardError(void *userData, const char *text, int icon) {
    (void)userData;
    (void)icon;
    fprintf(stderr, "handler: %s\n", text);
    fflush(stderr);
}

int main(void) {
    invoiceprint_printer *p = invoiceprint_create();
    int results;
    if (p == NULL) return 1;
    invoiceprint_set_operator_message_handler_utf8(ToStandardError, NULL);
    results = invoiceprint_execute_command(p, INVOICEPRINT_INITIALIZE_PRINTER, 0, 0);
    invoiceprint_set_operator_message_handler(NULL, NULL);
    results += invoiceprint_execute_command(p, INVOICEPRINT_INITIALIZE_PRINTER, 0, 0);
    invoiceprint_release(p);
    return results == 0 ? 0 : 1;
}
