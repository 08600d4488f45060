// The steps that print, summary and check share: the document read and held to the library's
// rules, the items of each invoice after a check, and the failure of a command reported.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_COMMANDSTEPS_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_COMMANDSTEPS_H

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "cli/CommandLine.h"
#include "documents/HostDocument.h"
#include "host/HostSession.h"

namespace invoiceprint {

// "invoice-print COMMAND: warning: ..." on err, one line each.
void PrintWarnings(const CommandLine &line, const std::vector<std::string> &warnings, std::ostream &err);

// The document named on the command line; "-" is standard input, read to its end. What the reader
// warns about is said at once; a document that cannot be read fails with status 2.
HostDocument ReadDocument(const CommandLine &line, DocumentKind kind, std::ostream &err);

// Fails with every error the library's validation finds (prefix before each), after its warnings
// (none for the parts of a split, whose values the whole document's validation has warned about).
// The whole document of a split needs no total of its own: each part is given the sum of its items.
void Validate(const Session &session, const CommandLine &line, DocumentKind kind, const HostDocument &document,
              const std::string &prefix, std::ostream &err, bool part = false);

// The items of each invoice after a check: 1-based first and last item.
std::vector<std::pair<int, int>> InvoiceGroups(IPrintData *data, int items);

// "3" or "3-7".
std::string Range(const std::pair<int, int> &items);

// Runs body; a Fail inside it is reported (as a JSON line on out with --json, and as one line
// on err) and its status returned.
int RunReportingFailure(const CommandLine &line, std::ostream &out, std::ostream &err, int (*body)(const CommandLine &, std::ostream &, std::ostream &));

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_COMMANDSTEPS_H
