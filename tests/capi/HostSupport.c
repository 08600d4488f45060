/* What the C hosts of the tests share: small file helpers and the example documents filled
 * through the C interface. */
#include "capi/HostSupport.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The whole file in a malloc'd buffer (NUL-terminated; *length without it), or null. */
char *ReadAll(const char *path, size_t *length) {
    FILE *f = fopen(path, "rb");
    char *data = NULL;
    size_t used = 0, capacity = 0, n;
    char chunk[4096];
    if (f == NULL) return NULL;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        /* The extra 1 keeps room for the final NUL. Doubling saves reallocations: a first full
           chunk needs 4097 bytes and gets 8194, the second fits with 8193, and the third needs
           12289 and gets 24578. */
        if (used + n + 1 > capacity) {
            char *grown;
            capacity = (used + n + 1) * 2;
            /* Kept apart from data, because a failed realloc leaves the old block allocated and
               data must still point to it. */
            grown = realloc(data, capacity);
            if (grown == NULL) break;
            data = grown;
        }
        memcpy(data + used, chunk, n);
        used += n;
    }
    fclose(f);
    /* An empty file never enters the loop, so it gets a one-byte buffer here: the caller sees an
       empty string of length 0, not the null that means the file could not be opened. */
    if (data == NULL) data = calloc(1, 1);
    if (data != NULL) data[used] = '\0';
    *length = used;
    return data;
}

void MakeEmpty(const char *path) {
    /* Mode "wb" alone creates or truncates the file, so nothing needs writing. */
    FILE *f = fopen(path, "wb");
    if (f != NULL) fclose(f);
}


/* Each item needs all four strings; they are handed over as text, with no arithmetic or check that
   they agree. A count of 0 adds nothing. */
void AddItemsUtf8(invoiceprint_document *d, const struct Item *items, int count) {
    int i;
    for (i = 0; i < count; ++i) {
        invoiceprint_row *row = invoiceprint_document_new_row(d);
        CHECK(invoiceprint_row_set_value_utf8(row, "名称", items[i].name) == 1);
        CHECK(invoiceprint_row_set_value_utf8(row, "数量", items[i].quantity) == 1);
        CHECK(invoiceprint_row_set_value_utf8(row, "单价", items[i].unitPrice) == 1);
        CHECK(invoiceprint_row_set_value_utf8(row, "金额", items[i].amount) == 1);
        CHECK(invoiceprint_document_add_row(d, row) == 1);
    }
}

/* examples/invoice.json */
void FillExampleInvoice(invoiceprint_document *d) {
    /* 50.00 + 35.00 + 51.50 is the 136.50 given below as 合计小写, so items and total have to change
       together. */
    static const struct Item items[] = {
        {"A4复印纸", "2", "25.00", "50.00"}, {"签字笔", "10", "3.50", "35.00"}, {"文件夹", "5", "10.30", "51.50"}};
    static const char *const values[][2] = {
        {"机打号码", "00012345"},   {"机器号码", "0000123456789012"},
        {"收款方名称", "北京市海淀区示例商贸有限公司"}, {"税号", "110108123456789"},
        {"开票日期", "202403150930"}, {"开票人", "张三"},
        {"付款方名称", "个人"},     {"合计小写", "136.50"},
        {"税控码", "12345678901234567890"}};
    size_t i;
    for (i = 0; i < sizeof values / sizeof values[0]; ++i)
        CHECK(invoiceprint_document_set_value_utf8(d, values[i][0], values[i][1]) == 1);
    AddItemsUtf8(d, items, 3);
    /* Holds only if d came in without rows, as the count covers the whole document. */
    CHECK(invoiceprint_document_get_row_count(d) == 3);
    CHECK(invoiceprint_document_set_property(d, INVOICEPRINT_NOT_REIMBURSABLE, 0) == 1);
    CHECK(invoiceprint_document_set_property(d, INVOICEPRINT_COPY_MODE, 1) == 1);
    CHECK(invoiceprint_document_set_property(d, INVOICEPRINT_INVOICE_KIND, 0) == 1);
}

/* examples/summary.json */
void FillExampleSummary(invoiceprint_document *d) {
    /* The counts fit the number range: 00012001 to 00012125 is 125 invoices, which is 120 normal,
       3 void and 2 returned. */
    static const char *const values[][2] = {
        {"纳税单位", "北京市海淀区示例商贸有限公司"}, {"税号", "110108123456789"},
        {"机器编号", "0000123456789012"}, {"开票起始时间", "20240301"}, {"开票终止时间", "20240331"},
        {"发票代码", "11100123456789012345"}, {"发票起始号码", "00012001"}, {"发票终止号码", "00012125"},
        {"正常开票份数", "120"}, {"正常开票金额", "15230.50"}, {"废票份数", "3"}, {"退票份数", "2"},
        {"退票金额", "120.00"}, {"统计时间", "2024-04-01 08:30"}};
    size_t i;
    for (i = 0; i < sizeof values / sizeof values[0]; ++i)
        CHECK(invoiceprint_document_set_value_utf8(d, values[i][0], values[i][1]) == 1);
    CHECK(invoiceprint_document_set_property(d, INVOICEPRINT_SUMMARY_KIND, 0) == 1);
}


void FillExampleCheckSplit(invoiceprint_document *d) {
    int i;
    for (i = 0; i < 10; ++i) {
        char amount[16];
        invoiceprint_row *row = invoiceprint_document_new_row(d);
        /* Runs from "10.00" at i = 0 to "100.00" at i = 9, which fits the 16 bytes easily. With a
           quantity of 1 the same text serves as unit price and amount. */
        snprintf(amount, sizeof amount, "%d.00", (i + 1) * 10);
        /* This document goes through the setter without the utf8 suffix, so names and values are
           spelled as GBK bytes; plain literals in this UTF-8 source would give other bytes. */
        CHECK(invoiceprint_row_set_value(row, "\xC3\xFB\xB3\xC6" /* 名称 */, "\xBD\xBA\xCB\xAE" /* 胶水 */) == 1);
        CHECK(invoiceprint_row_set_value(row, "\xCA\xFD\xC1\xBF" /* 数量 */, "1") == 1);
        CHECK(invoiceprint_row_set_value(row, "\xB5\xA5\xBC\xDB" /* 单价 */, amount) == 1);
        CHECK(invoiceprint_row_set_value(row, "\xBD\xF0\xB6\xEE" /* 金额 */, amount) == 1);
        CHECK(invoiceprint_document_add_row(d, row) == 1);
    }
    invoiceprint_document_set_property(d, INVOICEPRINT_IS_REFUND, 0);
    /* Limits are in hundredths: 100000 is 1000.00. All ten items come to 550.00, so the amount
       never forces a split; with six detail lines the parts are 210.00 and 340.00. */
    invoiceprint_document_set_property(d, INVOICEPRINT_SINGLE_INVOICE_LIMIT, 100000);
    invoiceprint_document_set_property(d, INVOICEPRINT_CUMULATIVE_LIMIT, 10000000);
    invoiceprint_document_set_property(d, INVOICEPRINT_CUMULATIVE_ISSUED, 0);
    invoiceprint_document_set_property(d, INVOICEPRINT_INVOICES_REMAINING, 50);
}
