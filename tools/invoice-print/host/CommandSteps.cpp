/*
 * Carries a command from its document argument to its exit status: the document is read and its
 * warnings printed, the rules then judge it, and after a check the break flags become item ranges.
 * ReadDocument and Validate do not return errors; they throw through Fail, so they have to run
 * inside a body given to RunReportingFailure, which turns the failure into output and a status.
 */
#include "host/CommandSteps.h"

#include <iostream>
#include <iterator>

#include "TextCodec.h"
#include "documents/DocumentFindings.h"
#include "host/JsonOutput.h"

namespace invoiceprint {

void PrintWarnings(const CommandLine &line, const std::vector<std::string> &warnings, std::ostream &err) {
    for (const std::string &warning : warnings) err << "invoice-print " << line.command << ": warning: " << warning << "\n";
}

HostDocument ReadDocument(const CommandLine &line, DocumentKind kind, std::ostream &err) {
    HostDocument document;
    std::string error;
    if (line.args[0] == "-") {
        const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        if (!ParseHostDocument(text, "standard input", kind, &document, &error)) Fail(kExitUsage, error);
    } else if (!ReadHostDocumentFile(line.args[0], kind, &document, &error)) {
        Fail(kExitUsage, error);
    }
    PrintWarnings(line, document.warnings, err);
    // The warnings are already on err, so the returned document carries none that a later step
    // could print again.
    document.warnings.clear();
    return document;
}

void Validate(const Session &session, const CommandLine &line, DocumentKind kind, const HostDocument &document,
              const std::string &prefix, std::ostream &err, bool part) {
    // True for the undivided document of a split only. It then gets the total-mismatch allowance,
    // and "total" is passed along unless the user asked for that allowance on the command line.
    const bool splitWhole = line.split && !part;
    const DocumentVerdict verdict =
        ValidateThroughRules(session.rules(), session.printer(), kind, document,
                             RelaxBits(line) | (splitWhole ? InvoicePrintAllowTotalMismatch : 0), line.args[0],
                             splitWhole && !line.allowTotalMismatch ? "total" : "");
    if (!verdict.filled) Fail(kExitFailed, "the library could not make the document to validate it");
    if (!part) PrintWarnings(line, verdict.warnings, err);
    if (verdict.errors.empty()) return;
    std::string reason;
    for (const std::string &error : verdict.errors) {
        // RunReportingFailure puts the command name before the first error only, so each later one
        // brings its own line break and name. Two errors under check give two lines, both starting
        // "invoice-print check: ".
        if (!reason.empty()) reason += "\ninvoice-print " + line.command + ": ";
        reason += prefix + error;
    }
    Fail(kExitUsage, reason);
}

std::vector<std::pair<int, int>> InvoiceGroups(IPrintData *data, int items) {
    std::vector<std::pair<int, int>> invoices;
    int first = 1;
    for (int i = 0; i < items; ++i) {
        // The last item closes a group even without a break after it. With 5 items and a break at
        // index 2 the result is 1-3 and 4-5; with 0 items the loop does not run and the list is
        // empty.
        if (data->IsInvoiceBreak(i) == 1 || i == items - 1) {
            invoices.emplace_back(first, i + 1);
            first = i + 2;
        }
    }
    return invoices;
}

std::string Range(const std::pair<int, int> &items) {
    return std::to_string(items.first) + (items.second != items.first ? "-" + std::to_string(items.second) : "");
}

int RunReportingFailure(const CommandLine &line, std::ostream &out, std::ostream &err,
                        int (*body)(const CommandLine &, std::ostream &, std::ostream &)) {
    try {
        return body(line, out, err);
    } catch (const CommandFailure &failure) {
        if (line.json) {
            out << JsonFailureLine(failure.status, failure.reason);
        }
        // Flushed first so that what the command already wrote to out comes before the error line
        // when both go to the same place.
        out.flush();
        err << "invoice-print " << line.command << ": " << failure.reason << "\n";
        return failure.status;
    }
}

}  // namespace invoiceprint
