// The invoice page driver: one printed copy of an invoice as rows of fixed-width GBK text.
#ifndef INVOICEPRINT_LAYOUT_INVOICEPAGE_H
#define INVOICEPRINT_LAYOUT_INVOICEPAGE_H

#include <cstdint>

#include "data/Records.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {

// Lays out record with config's invoice template into buffer (length bytes, cleared by the
// caller). insertCommands 1 inserts the template's command rows (fixed-length invoices only).
// Returns the page length including the terminating NUL (linesUsed x (lineWidth + 2) + 1), or
// -1 failure without message, -2 detail rows exhausted, -3 template configuration error, -4 page
// buffer too small. Never writes outside [buffer, buffer + length).
int ComposeInvoicePage(const PrintTemplate &config, const InvoiceRecord &record, uint8_t *buffer, int length, uint8_t insertCommands);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_LAYOUT_INVOICEPAGE_H
