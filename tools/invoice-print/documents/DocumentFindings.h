// A document read from JSON held to the rules of the library the tool loaded: its values
// rewritten to their accepted forms, then the whole document validated against the loaded
// template. The rules are the library's (IInvoicePrintRules); this file only turns their
// findings into the tool's lines.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_DOCUMENTFINDINGS_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_DOCUMENTFINDINGS_H

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "documents/HostDocument.h"

class IInvoicePrint;
class IInvoicePrintRules;

namespace invoiceprint {

// The relax bits of the options the command line names (InvoicePrintRelax).
int RelaxBits(const CommandLine &line);

// Rewrites every value and row field that its rule accepts to the form the library reads; a
// refused value is left as written, for the validation to name.
void RewriteThroughRules(IInvoicePrintRules *rules, DocumentKind kind, HostDocument *document);

struct DocumentVerdict {
    std::vector<std::string> errors;    // UTF-8, one line each, prefixed with the source's name
    std::vector<std::string> warnings;  // the same
    bool filled = true;                 // false when the library could not make the document
};

// Fills a library document with document and validates it as kind against the template printer
// has loaded. An error that an option relaxes names the option. Warnings of quietRule (the rule's
// name; empty for none) are left out.
DocumentVerdict ValidateThroughRules(IInvoicePrintRules *rules, IInvoicePrint *printer, DocumentKind kind,
                                     const HostDocument &document, int relax, const std::string &sourceName,
                                     const std::string &quietRule = std::string());

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_DOCUMENTFINDINGS_H
