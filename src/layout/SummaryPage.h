// The invoice summary report: one page of the loaded summary layout the record selects, as rows of
// fixed-width GBK text, laid out the way the invoice page is.
#ifndef INVOICEPRINT_LAYOUT_SUMMARYPAGE_H
#define INVOICEPRINT_LAYOUT_SUMMARYPAGE_H

#include <cstdint>

#include "data/Records.h"
#include "layout/PageLayout.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {

// Lays out record with config's summaryLayout1 (SummaryKind 0) or summaryLayout2 into buffer (length
// bytes, cleared by the caller). The page length including the terminating NUL, or the failure
// as the invoice page gives it. Never writes outside [buffer, buffer + length).
PageLayout ComposeSummaryPage(const PrintTemplate &config, const SummaryRecord &record, uint8_t *buffer, int length);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_LAYOUT_SUMMARYPAGE_H
