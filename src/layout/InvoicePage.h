// The invoice page driver: one printed copy of an invoice as rows of fixed-width GBK text.
#ifndef INVOICEPRINT_LAYOUT_INVOICEPAGE_H
#define INVOICEPRINT_LAYOUT_INVOICEPAGE_H

#include <cstdint>

#include "data/Records.h"
#include "layout/PageLayout.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {

// Lays out record with config's invoice template into buffer (length bytes, cleared by the
// caller). insertCommands 1 inserts the template's command rows (fixed-length invoices only).
// The page's length including the terminating NUL (linesUsed x (lineWidth + 2) + 1), or its
// failure: DetailSpace when the detail rows ran out, TemplateError for a template configuration
// that cannot be laid out, BufferTooSmall, NoMessage for any other. Never writes outside
// [buffer, buffer + length).
PageLayout ComposeInvoicePage(const PrintTemplate &config, const InvoiceRecord &record, uint8_t *buffer, int length,
                              uint8_t insertCommands);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_LAYOUT_INVOICEPAGE_H
