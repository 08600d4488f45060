// Which texts of an invoice its template cannot print whole: a payee beyond its rows, a cashier
// beyond its width, an invoice number or a total wider than its field. The record keeps such a
// text and the page silently prints a part of it, so the tool says what will be printed.
//
// The invoice is laid out with the library's own layout, linked into the tool, one element at a
// time on a page of its own, and what lands on the page is compared with what the element was
// to print. Nothing here touches the device or the library the tool loads.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_TEMPLATEFIT_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_TEMPLATEFIT_H

#include <string>
#include <vector>

#include "HostDocument.h"

namespace invoiceprint {

// One line (UTF-8, prefixed with sourceName) for each text of the invoice document that the
// template (its GBK file text) prints only in part. Empty when the template does not load.
std::vector<std::string> TemplateFitWarnings(const std::string &templateText, const HostDocument &document,
                                             const std::string &sourceName);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_TEMPLATEFIT_H
