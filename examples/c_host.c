/* The job of invoice_host.cpp through the C interface: check two items, then print them as an
 * invoice, its values set through the document rules and the whole invoice validated against the
 * template before it is sent. Link with -linvoiceprint.   c_host DEVICE TEMPLATE */
#include <stdio.h>
#include "invoiceprint/invoiceprint.h"

static const char *const items[][4] = {{"A4 复印纸", "2", "25.00", "50.00"}, {"签字笔", "10", "3.50", "35.00"}};
static const char *const values[][2] = {
    {"机打号码", "00012345"}, {"机器号码", "0000123456789012"}, {"收款方名称", "示例商贸"},
    {"税号", "110108123456789"}, {"开票日期", "202403150930"}, {"开票人", "张三"},
    {"付款方名称", "个人"}, {"合计小写", "85.00"}, {"税控码", "12345678901234567890"}};

static void add_items(invoiceprint_document *d) {
    for (int i = 0; i < 2; ++i) {
        invoiceprint_row *row = invoiceprint_document_new_row(d);
        static const char *const keys[4] = {"名称", "数量", "单价", "金额"};
        for (int k = 0; k < 4; ++k) invoiceprint_row_set_value_utf8(row, keys[k], items[i][k]);
        invoiceprint_document_add_row(d, row); /* takes the row over */
    }
}

static void show(void *user_data, const char *text, int icon) { (void)user_data; fprintf(stderr, "%s%s\n", icon ? "stop: " : "", text); }

int main(int argc, char **argv) {
    if (argc != 3) return fprintf(stderr, "usage: %s DEVICE TEMPLATE\n", argv[0]), 2;
    invoiceprint_set_operator_message_handler_utf8(show, NULL); /* the cashier sees why a print fails */
    invoiceprint_printer *p = invoiceprint_create();
    int printed = 0;
    invoiceprint_execute_text_command_utf8(p, INVOICEPRINT_SET_DEVICE_NAME, argv[1], 0);
    if (invoiceprint_execute_command(p, INVOICEPRINT_OPEN_DEVICE, 0, 0) == 1 &&
        invoiceprint_execute_text_command_utf8(p, INVOICEPRINT_LOAD_TEMPLATE, argv[2], 0) == 1 &&
        invoiceprint_execute_command(p, INVOICEPRINT_INITIALIZE_PRINTER, 0, 0) == 1) {
        invoiceprint_document *check = invoiceprint_create_check_data(p);
        add_items(check);
        invoiceprint_document_set_property(check, INVOICEPRINT_SINGLE_INVOICE_LIMIT, 1000000); /* fen */
        invoiceprint_document_set_property(check, INVOICEPRINT_CUMULATIVE_LIMIT, 50000000);
        invoiceprint_document_set_property(check, INVOICEPRINT_INVOICES_REMAINING, 100);
        if (invoiceprint_check_invoice(p, check) != 1) {
            fprintf(stderr, "check failed: %s\n", invoiceprint_get_error_text_utf8(p));
        } else {
            invoiceprint_document *invoice = invoiceprint_create_invoice_data(p);
            invoiceprint_rules *rules = invoiceprint_rules_create();
            int refused = 0;
            for (int i = 0; i < 9; ++i) { /* accepted forms rewritten; a refusal says why */
                if (invoiceprint_rules_set_value_utf8(rules, invoice, INVOICEPRINT_INVOICE_DOCUMENT, values[i][0],
                                                      values[i][1]) == 0) {
                    fprintf(stderr, "%s\n", invoiceprint_rules_reason_utf8(rules));
                    refused = 1;
                }
            }
            add_items(invoice);
            /* Every finding against the loaded template; print only without errors. */
            int errors = invoiceprint_rules_validate(rules, p, invoice, INVOICEPRINT_INVOICE_DOCUMENT, 0);
            for (int i = 0; i < invoiceprint_rules_finding_count(rules); ++i) {
                fprintf(stderr, "%s: %s\n", invoiceprint_rules_finding_is_error(rules, i) ? "error" : "warning",
                        invoiceprint_rules_finding_reason_utf8(rules, i));
            }
            if (!refused && errors == 0) printed = invoiceprint_print_invoice(p, invoice);
            invoiceprint_rules_release(rules);
            invoiceprint_document_release(invoice);
        }
        invoiceprint_document_release(check);
    }
    invoiceprint_release(p); /* closes the device */
    return printed == 1 ? 0 : 1;
}
