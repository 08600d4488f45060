// check: the invoice check without a printer, and which items go on which invoice.
#include <algorithm>
#include <ostream>
#include <vector>

#include "TextCodec.h"
#include "documents/DocumentFindings.h"
#include "host/CommandSteps.h"
#include "host/HostCommands.h"
#include "host/JsonOutput.h"

namespace invoiceprint {
namespace {

// Says which limits the check reads as 0 because the document does not set them.
void WarnMissingLimits(const CommandLine &line, const HostDocument &document, std::ostream &err) {
    // These are the three settings looked up in the document's properties. The number is what gets
    // compared and the name is used just for the message, so a new limit needs both.
    const struct {
        int number;
        const char *name;
    } limits[] = {{InvoicePrintSingleInvoiceLimit, "SingleInvoiceLimit"},
                  {InvoicePrintCumulativeLimit, "CumulativeLimit"},
                  {InvoicePrintInvoicesRemaining, "InvoicesRemaining"}};
    std::string missing;
    for (const auto &limit : limits) {
        // Presence is tested by number alone, not by value: a document that sets a limit to 0
        // itself gets no warning for it. With just CumulativeLimit given, the message names
        // SingleInvoiceLimit and InvoicesRemaining, joined by a comma.
        const bool set = std::any_of(document.properties.begin(), document.properties.end(),
                                     [&](const std::pair<int, int> &p) { return p.first == limit.number; });
        if (!set) missing += std::string(missing.empty() ? "" : ", ") + limit.name + " (" + std::to_string(limit.number) + ")";
    }
    if (!missing.empty()) {
        err << "invoice-print check: warning: " << line.args[0] << ": no " << missing
            << ": the check reads a limit that is not set as 0 (amounts in fen)\n";
    }
}

// Steps that fail before the check leave through Fail and are reported by RunReportingFailure. A
// refused check is instead an ordinary result, written to out and returned as kExitFailed.
int RunCheck(const CommandLine &line, std::ostream &out, std::ostream &err) {
    HostDocument document = ReadDocument(line, DocumentKind::Check, err);
    Session session(line, out);
    session.ReadTemplate();
    session.LoadLibrary();
    session.LoadTemplate();
    IInvoicePrint *printer = session.printer();
    // The rewrite changes the document in place, so it comes before Validate and FillPrintData:
    // the values validated are then the same ones the check receives.
    RewriteThroughRules(session.rules(), DocumentKind::Check, &document);
    Validate(session, line, DocumentKind::Check, document, "", err);
    WarnMissingLimits(line, document, err);
    Document data(printer->CreateCheckData());
    if (!FillPrintData(document, data.get())) Fail(kExitFailed, "the library could not create a row");
    const int passed = printer->CheckInvoice(data.get());
    // Code and text belong to the CheckInvoice call just made, so they are read before the library
    // is asked anything else.
    const int code = printer->GetErrorCode();
    const std::string message = GbkToUtf8Text(printer->GetErrorText());

    // The library keeps the breaks of 100 items; a document of more fails the check (error 3).
    const int items = std::min(data.get()->GetRowCount(), 100);
    // Breaks are read just after a pass; a failed check leaves the list empty. The cap of 100 also
    // bounds the index given to IsInvoiceBreak, so 250 rows would ask for indexes 0 to 99 at most.
    const auto invoices = passed == 1 ? InvoiceGroups(data.get(), items) : std::vector<std::pair<int, int>>();
    if (line.json) {
        Json result = {{"passed", passed == 1}, {"errorCode", code}, {"message", message}, {"items", items}};
        Json &list = result["invoices"] = Json::array();
        for (const auto &group : invoices) list.push_back({{"firstItem", group.first}, {"lastItem", group.second}});
        out << JsonLine(result);
        // Returning here, rather than calling Fail, keeps the output to one JSON line, since the
        // failure path would add another of its own.
        return passed == 1 ? kExitOk : kExitFailed;
    }
    out << "check: " << (passed == 1 ? "passed" : "failed") << "\n";
    out << "error code: " << code << "\n";
    if (!message.empty()) out << "message: " << message << "\n";
    if (passed != 1) return kExitFailed;
    out << "items: " << items << "\n";
    out << "invoices: " << invoices.size() << "\n";
    for (size_t n = 0; n < invoices.size(); ++n) out << "invoice " << n + 1 << ": items " << Range(invoices[n]) << "\n";
    return kExitOk;
}

}  // namespace

int RunCheckCommand(const CommandLine &line, std::ostream &out, std::ostream &err) {
    return RunReportingFailure(line, out, err, RunCheck);
}

}  // namespace invoiceprint
