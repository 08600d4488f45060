/* What the C hosts of the tests share beside their checks (CChecks.h): small file helpers and the
 * example documents (examples/invoice.json, examples/summary.json) filled through the C
 * interface. */
#ifndef INVOICEPRINT_TESTS_CAPI_HOSTSUPPORT_H
#define INVOICEPRINT_TESTS_CAPI_HOSTSUPPORT_H

#include <stddef.h>

#include "CChecks.h"
#include "invoiceprint/invoiceprint.h"

/* The whole file in a malloc'd buffer (NUL-terminated; *length without it), or null. */
char *ReadAll(const char *path, size_t *length);

/* Creates path empty, or empties it. */
void MakeEmpty(const char *path);

struct Item {
    const char *name, *quantity, *unitPrice, *amount;
};

/* Adds one row per item, in UTF-8. */
void AddItemsUtf8(invoiceprint_document *d, const struct Item *items, int count);

/* examples/invoice.json and examples/summary.json. */
void FillExampleInvoice(invoiceprint_document *d);
void FillExampleSummary(invoiceprint_document *d);

/* examples/check-split.json: ten items of 10.00 .. 100.00 (a form of six detail lines splits them
 * after the sixth), a limit of 1000.00 an invoice and 50 blank invoices left. */
void FillExampleCheckSplit(invoiceprint_document *d);

#endif
