/* A host of the C interface that prints the example invoice with a confirmation mode, for the
 * tests against invoice-print serve:
 *     confirm_host DEVICE TEMPLATE off|on|auto
 * Prints "printed" (the printer confirmed every copy) or "sent, not confirmed" and exits 0, or
 * exits 1 with the library's operator messages on standard error, 2 for a usage error. */
#include <stdio.h>
#include <string.h>

#include "invoiceprint/invoiceprint.h"

/* The library calls this with each operator message; a nonzero icon adds the prefix "stop: ", so a
   test can tell the two kinds apart on standard error. */
static void Show(void *userData, const char *text, int icon) {
    (void)userData;
    fprintf(stderr, "%s%s\n", icon ? "stop: " : "", text);
}

/* The numbers agree with each other: 250.00 + 360.00 + 24.56 + 600.00 is the 1234.56 given as
   合计小写, and each amount is quantity times unit price. Change an item and the total must follow. */
static void Fill(invoiceprint_document *d) {
    static const char *const values[][2] = {
        {"机打号码", "00012345"}, {"机器号码", "0000123456789012"}, {"收款方名称", "示例市海河区晨光文具用品经营部"},
        {"税号", "110108123456789"}, {"开票日期", "201004060905"}, {"开票人", "收银01"},
        {"付款方名称", "个人"}, {"合计小写", "1234.56"}, {"税控码", "12345678900000000042"}};
    static const char *const items[][4] = {{"办公用纸A4", "10", "25.00", "250.00"},
                                           {"墨盒(黑色)", "2", "180.00", "360.00"},
                                           {"订书机", "1", "24.56", "24.56"},
                                           {"文件柜(三层,带锁)", "1", "600.00", "600.00"}};
    /* Same order as the columns of items, since one index k picks both the key and the value. */
    static const char *const keys[4] = {"名称", "数量", "单价", "金额"};
    int i, k;
    for (i = 0; i < (int)(sizeof values / sizeof values[0]); ++i) invoiceprint_document_set_value_utf8(d, values[i][0], values[i][1]);
    for (i = 0; i < (int)(sizeof items / sizeof items[0]); ++i) {
        invoiceprint_row *row = invoiceprint_document_new_row(d);
        for (k = 0; k < 4; ++k) invoiceprint_row_set_value_utf8(row, keys[k], items[i][k]);
        invoiceprint_document_add_row(d, row);
    }
}

int main(int argc, char **argv) {
    invoiceprint_printer *p;
    invoiceprint_document *d;
    int mode, printed;
    if (argc != 4) return fprintf(stderr, "usage: %s DEVICE TEMPLATE off|on|auto\n", argv[0]), 2;
    /* An unknown word becomes -1, so the test below relies on the three library constants not
       being negative. */
    mode = strcmp(argv[3], "on") == 0 ? INVOICEPRINT_CONFIRM_ON
           : strcmp(argv[3], "auto") == 0 ? INVOICEPRINT_CONFIRM_AUTO
           : strcmp(argv[3], "off") == 0 ? INVOICEPRINT_CONFIRM_OFF : -1;
    if (mode < 0) return fprintf(stderr, "usage: %s DEVICE TEMPLATE off|on|auto\n", argv[0]), 2;
    /* Registered before the printer object exists, so messages from opening the device and loading
       the template already reach Show. */
    invoiceprint_set_operator_message_handler_utf8(Show, NULL);
    p = invoiceprint_create();
    if (p == NULL) return 1;
    invoiceprint_execute_text_command_utf8(p, INVOICEPRINT_SET_DEVICE_NAME, argv[1], 0);
    /* The steps run in this order and the first failure skips the rest: no template is loaded for
       a device that did not open. */
    if (invoiceprint_execute_command(p, INVOICEPRINT_OPEN_DEVICE, 0, 0) != 1 ||
        invoiceprint_execute_text_command_utf8(p, INVOICEPRINT_LOAD_TEMPLATE, argv[2], 0) != 1 ||
        invoiceprint_set_confirmation(p, mode) != 1) {
        fprintf(stderr, "cannot open %s or load %s\n", argv[1], argv[2]);
        invoiceprint_release(p);
        return 1;
    }
    d = invoiceprint_create_invoice_data(p);
    Fill(d);
    printed = invoiceprint_print_invoice(p, d);
    /* The outcome is read only after a print that returned 1, and while p still exists. Sent but
       unconfirmed also counts as printed here, so both texts go with exit status 0. */
    if (printed == 1) {
        printf("%s\n", invoiceprint_get_job_outcome(p) == INVOICEPRINT_JOB_CONFIRMED ? "printed" : "sent, not confirmed");
    }
    /* The document goes before the printer object it was created from; printed keeps the result
       for the exit status. */
    invoiceprint_document_release(d);
    invoiceprint_release(p);
    return printed == 1 ? 0 : 1;
}
