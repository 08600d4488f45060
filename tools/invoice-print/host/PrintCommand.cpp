// print and summary: the document held to the rules, split into invoices on request, and sent
// with its progress, its confirmation and the preview of the capture.
#include <cstdio>
#include <memory>
#include <ostream>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lint/TemplateLint.h"
#include "TextCodec.h"
#include "Viewer.h"
#include "documents/DocumentFindings.h"
#include "host/CommandSteps.h"
#include "host/HostCommands.h"
#include "host/JsonOutput.h"
#include "host/PrintInterrupt.h"
#include "host/ProgressBar.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {
namespace {

// The preview is written once the job is done; a path it cannot be written to is refused before
// anything is sent, so a script that retries does not print the invoice twice.
void CheckPreviewPath(const std::string &path) {
    if (path.empty()) return;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) Fail(kExitUsage, "cannot write the preview " + path + ": it is not a regular file");
        if (::access(path.c_str(), W_OK) != 0) {
            Fail(kExitUsage, "cannot write the preview " + path + ": " + std::generic_category().message(errno));
        }
        return;
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        Fail(kExitUsage, "cannot write the preview " + path + ": there is no folder " + folder);
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        Fail(kExitUsage, "cannot write the preview " + path + ": " + std::generic_category().message(errno));
    }
}

// A template that lint rates as an error prints badly or not at all (elements over each other, a
// hex command that sends other bytes, an element past the form): refused unless --force.
void RefuseLintErrors(const CommandLine &line, const std::vector<LintFinding> &findings) {
    if (line.force) return;
    for (const LintFinding &finding : findings) {
        if (!finding.error) continue;
        Fail(kExitUsage, "the template " + line.templatePath + " has an error, nothing was printed: " +
                             line.templatePath + (finding.line > 0 ? ":" + std::to_string(finding.line) : "") + ": " +
                             finding.text + " (invoice-print lint " + line.templatePath +
                             " lists every finding; print anyway with --force)");
    }
}

void Preview(const CommandLine &line, const Session &session, std::ostream &out, std::ostream &err) {
    if (line.preview.empty()) return;
    std::string message;
    const int status = RenderCaptureToPng(session.capture(), line.preview, PngOptions(), message);
    if (status == kViewFailed) Fail(kExitFailed, "preview: " + message);
    if (!message.empty()) err << message << (message.back() == '\n' ? "" : "\n");
    out << "preview: " << line.preview << "\n";
}

const std::string kInvoiceNoKey = Gbk("机打号码");
const std::string kTotalKey = Gbk("合计小写");
const std::string kAmountKey = Gbk("金额");

const std::string *FindValue(const GbkPairs &pairs, const std::string &key) {
    for (const auto &pair : pairs) {
        if (pair.first == key) return &pair.second;
    }
    return nullptr;
}

// The fen of an amount in the form the rules rewrite accepted amounts to ("12", "12.5", "12.50").
uint64_t AcceptedAmountFen(const std::string &text) {
    uint64_t yuan = 0, fen = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) yuan = yuan * 10 + static_cast<uint64_t>(text[i] - '0');
    if (i < text.size() && text[i] == '.') {
        for (size_t d = 1; d <= 2; ++d) {
            const char c = i + d < text.size() ? text[i + d] : '0';
            fen = fen * 10 + static_cast<uint64_t>(c >= '0' && c <= '9' ? c - '0' : 0);
        }
    }
    return yuan * 100 + fen;
}

std::string FenText(uint64_t fen) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%02llu", static_cast<unsigned long long>(fen / 100),
                  static_cast<unsigned long long>(fen % 100));
    return text;
}

// Replaces the first value of key (the one the library reads), or adds it.
void SetValue(GbkPairs *pairs, const std::string &key, const std::string &value) {
    for (auto &pair : *pairs) {
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    }
    pairs->emplace_back(key, value);
}

// One invoice to print: its document and what to say about it.
struct InvoicePart {
    HostDocument document;
    std::pair<int, int> items{0, 0};
    std::string number;  // 机打号码, UTF-8 (digits)
    std::string total;   // 合计小写
};

// print --split: the check with the document's own limits says where the invoices end; each
// part gets the next invoice number (as wide as the document's) and the total of its items,
// added up in fen.
std::vector<InvoicePart> SplitByCheck(const HostDocument &document, IInvoicePrint *printer, std::ostream &err,
                                      const CommandLine &line) {
    if (document.rows.size() > 100) {
        Fail(kExitUsage, "--split checks at most 100 items, the document has " + std::to_string(document.rows.size()));
    }
    Document check(printer->CreateCheckData());
    if (!FillPrintData(document, check.get())) Fail(kExitFailed, "the library could not create a row");
    if (printer->CheckInvoice(check.get()) != 1) {
        Fail(kExitFailed, "the check refused the items, nothing was printed: error " +
                              std::to_string(printer->GetErrorCode()) + ": " + GbkToUtf8Text(printer->GetErrorText()));
    }
    const auto groups = InvoiceGroups(check.get(), static_cast<int>(document.rows.size()));
    const std::string *numberText = FindValue(document.values, kInvoiceNoKey);
    const std::string base = numberText != nullptr ? *numberText : "0";
    uint64_t number = 0;
    for (char c : base) number = number * 10 + static_cast<uint64_t>(c - '0');

    std::vector<InvoicePart> parts;
    uint64_t allItems = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        InvoicePart part;
        part.document = document;
        part.document.rows.assign(document.rows.begin() + (groups[g].first - 1), document.rows.begin() + groups[g].second);
        part.items = groups[g];
        uint64_t fen = 0;
        for (const GbkPairs &row : part.document.rows) {
            const std::string *amount = FindValue(row, kAmountKey);
            if (amount != nullptr) fen += AcceptedAmountFen(*amount);
        }
        allItems += fen;
        char digits[32];
        std::snprintf(digits, sizeof digits, "%0*llu", static_cast<int>(base.size()),
                      static_cast<unsigned long long>(number + g));
        part.number = digits;
        part.total = FenText(fen);
        SetValue(&part.document.values, kInvoiceNoKey, part.number);
        SetValue(&part.document.values, kTotalKey, part.total);
        parts.push_back(std::move(part));
    }
    const std::string *given = FindValue(document.values, kTotalKey);
    if (given != nullptr && AcceptedAmountFen(*given) != allItems) {
        err << "invoice-print " << line.command << ": warning: " << line.args[0] << ": values \"合计小写\" is "
            << *given << " but the items add up to " << FenText(allItems)
            << "; each invoice prints the total of its own items\n";
    }
    return parts;
}

// The document's CopyMode property (1 when it has none), the last one given counting.
int CopyMode(const HostDocument &document) {
    int mode = 1;
    for (const auto &property : document.properties) {
        if (property.first == InvoicePrintCopyMode) mode = property.second;
    }
    return mode;
}

int RunPrint(const CommandLine &line, DocumentKind kind, std::ostream &out, std::ostream &err) {
    if (!line.preview.empty() && !line.device.empty()) {
        Fail(kExitUsage, "--preview needs the capture file: leave out --device");
    }
    HostDocument document = ReadDocument(line, kind, err);
    const bool invoice = kind == DocumentKind::Invoice;
    CheckPreviewPath(line.preview);
    Session session(line, out);
    session.ReadTemplate();
    session.LoadLibrary();
    session.LoadTemplate();
    // The tool reads the template once: lint's look and the copies the bar counts come from one
    // reading of the bytes the library loaded.
    std::shared_ptr<const PrintTemplate> loaded;
    RefuseLintErrors(line, LintTemplateText(session.templateFile().bytes, &loaded));
    const int templateCopies = invoice ? TemplateCopies(loaded.get()) : 0;
    IInvoicePrint *printer = session.printer();
    RewriteThroughRules(session.rules(), kind, &document);
    Validate(session, line, kind, document, "", err);

    std::vector<InvoicePart> parts;
    if (line.split) {
        parts = SplitByCheck(document, printer, err, line);
        // Each invoice gets its own number and total: each is held to the rules before any is sent.
        for (size_t p = 0; p < parts.size(); ++p) {
            Validate(session, line, kind, parts[p].document,
                     "invoice " + std::to_string(p + 1) + " of " + std::to_string(parts.size()) + " (机打号码 " +
                         parts[p].number + "), nothing was printed: ",
                     err, true);
        }
    } else {
        InvoicePart whole;
        whole.document = document;
        whole.items = {document.rows.empty() ? 0 : 1, static_cast<int>(document.rows.size())};
        const std::string *number = FindValue(document.values, kInvoiceNoKey);
        const std::string *total = FindValue(document.values, kTotalKey);
        whole.number = number != nullptr ? GbkToUtf8Text(*number) : std::string();
        whole.total = total != nullptr ? GbkToUtf8Text(*total) : std::string();
        parts.push_back(std::move(whole));
    }

    session.OpenDevice();
    session.CheckPrinterBeforeJob();
    session.Command(InvoicePrintInitializePrinter, 0, 0, "initialising the printer");
    const char *what = invoice ? "invoice" : "summary report";
    Json result;
    result["printed"] = false;
    result["confirmed"] = false;
    bool allConfirmed = true;
    Json summaryList = Json::array();
    Json &printedJson = invoice ? (result["invoices"] = Json::array()) : summaryList;
    size_t printed = 0;
    {
        PrintInterrupt interrupt(session.SentFile());
        for (; printed < parts.size(); ++printed) {
            const InvoicePart &part = parts[printed];
            if (printed > 0 && PrintInterrupt::Requested()) break;
            Document data(invoice ? printer->CreateInvoiceData() : printer->CreateSummaryData());
            if (!FillPrintData(part.document, data.get())) Fail(kExitFailed, "the library could not create a row");
            StartProgress(ExpectedPages(templateCopies, invoice, CopyMode(part.document)));
            const int done = invoice ? printer->PrintInvoice(data.get()) : printer->PrintSummary(data.get());
            EndProgress();
            if (done != 1) {
                std::string reason = std::string("the ") + what + " was not printed" + session.MessageHint();
                if (line.split) {
                    reason = "invoice " + std::to_string(printed + 1) + " of " + std::to_string(parts.size()) +
                             " (机打号码 " + part.number + ") was not printed" + session.MessageHint() + "; " +
                             (printed == 0 ? "none was printed" : "printed: invoices 1-" + std::to_string(printed));
                } else if (invoice && document.rows.size() > 1 && line.templatePath.size() > 0) {
                    reason += "; if the items do not fit one form, \"invoice-print check\" says where they split and "
                              "\"print --split\" prints one invoice for each part";
                }
                session.ReportOutput();
                Fail(kExitFailed, reason);
            }
            const bool confirmed = session.LastJobConfirmed();
            allConfirmed = allConfirmed && confirmed;
            if (line.split && !line.json) {
                out << session.Done() << ": invoice " << printed + 1 << " of " << parts.size() << ": 机打号码 "
                    << part.number << ", items " << Range(part.items) << ", total " << part.total << "\n";
            }
            // Every invoice printed is listed, the one of a plain print too.
            if (invoice) {
                Json entry = {{"number", part.number}, {"firstItem", part.items.first},
                              {"lastItem", part.items.second}, {"total", part.total}, {"confirmed", confirmed}};
                // A value the document does not give is null, not an empty text.
                if (part.number.empty()) entry["number"] = nullptr;
                if (part.total.empty()) entry["total"] = nullptr;
                printedJson.push_back(std::move(entry));
            }
        }
    }
    const bool stopped = printed < parts.size();
    result["printed"] = !stopped;
    result["confirmed"] = !stopped && printed > 0 && allConfirmed;
    if (!line.json) {
        if (!line.split) out << session.Done() << ": " << what << "\n";
        if (stopped) {
            out << "stopped by Ctrl-C after invoice " << printed << " of " << parts.size() << "; not printed: invoices "
                << printed + 1 << "-" << parts.size() << "\n";
        }
    }
    if (line.json) session.AddOutput(&result);
    session.ReportOutput();
    Preview(line, session, out, err);
    if (line.json) out << JsonLine(result);
    return stopped ? kExitInterrupted : kExitOk;
}

int RunInvoice(const CommandLine &line, std::ostream &out, std::ostream &err) {
    return RunPrint(line, DocumentKind::Invoice, out, err);
}

int RunSummary(const CommandLine &line, std::ostream &out, std::ostream &err) {
    return RunPrint(line, DocumentKind::Summary, out, err);
}

}  // namespace

int RunPrintCommand(const CommandLine &line, std::ostream &out, std::ostream &err) {
    return RunReportingFailure(line, out, err, RunInvoice);
}

int RunSummaryCommand(const CommandLine &line, std::ostream &out, std::ostream &err) {
    return RunReportingFailure(line, out, err, RunSummary);
}

}  // namespace invoiceprint
