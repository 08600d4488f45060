// The designer's page and sample documents, built into the tool so an installed invoice-print
// serves them without looking for files.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNASSETS_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNASSETS_H

#include <string>

namespace invoiceprint {

// The content of the named file ("index.html", "design.js", "design.css", "invoice.json",
// "summary.json"), or null when there is none of that name.
const std::string *DesignAsset(const std::string &name);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNASSETS_H
