#include "host/HostCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <ostream>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "documents/DocumentFindings.h"
#include "documents/HostDocument.h"
#include "cli/JsonOutput.h"
#include "host/LibraryLoader.h"
#include "cli/OperatorMessages.h"
#include "cli/ProgressBar.h"
#include "cli/PrintInterrupt.h"
#include "lint/TemplateLint.h"
#include "TextCodec.h"
#include "Viewer.h"
#include "invoiceprint/InvoicePrint.h"
#include "invoiceprint/InvoicePrintRules.h"
#include "invoiceprint/invoiceprint.h"
#include "platform/Env.h"

namespace invoiceprint {
namespace {

// Thrown inside this file only, to leave a command with its status and reason.
struct CommandFailure {
    int status;
    std::string reason;
};

[[noreturn]] void Fail(int status, const std::string &reason) { throw CommandFailure{status, reason}; }

intptr_t TextParam(const std::string &text) { return reinterpret_cast<intptr_t>(text.c_str()); }

int ParseCount(const std::string &text, const std::string &what, int low, int high) {
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
        Fail(kExitUsage, what + " must be a whole number from " + std::to_string(low) + " to " +
                             std::to_string(high) + ", not \"" + text + "\"");
    }
    return static_cast<int>(value);
}

// Opens the file for reading, as the library will, for the system's own reason when it cannot.
bool FileReadable(const std::string &path, std::string *reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::generic_category().message(errno);
        return false;
    }
    struct stat info;
    const bool statted = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (statted && S_ISDIR(info.st_mode)) {
        *reason = "it is a directory";
        return false;
    }
    if (!statted || !S_ISREG(info.st_mode)) {
        *reason = "not a regular file";
        return false;
    }
    return true;
}

// mkdir -p of the folders above path.
bool MakeParents(const std::string &path, std::string *reason) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            *reason = "cannot create the folder " + folder + ": " + std::generic_category().message(errno);
            return false;
        }
    }
    return true;
}

bool IsRegularFile(const std::string &path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// One run of the library: the loaded object, the device it opened, the capture it writes.
class Session {
public:
    Session(const CommandLine &line, std::ostream &out) : line_(line), out_(out) {}

    ~Session() {
        if (opened_) printer()->ExecuteCommand(InvoicePrintCloseDevice, 0, 0);
    }

    IInvoicePrint *printer() const { return library_.printer(); }
    IInvoicePrintRules *rules() const { return library_.rules(); }

    void LoadLibrary() {
        std::string error;
        if (!library_.Load(line_.library, &error)) Fail(kExitLibrary, error);
    }

    // The template file is checked here so a missing file is an input error, not a refusal.
    void CheckTemplateFile() {
        if (line_.templatePath.empty()) return;
        std::string reason;
        if (!FileReadable(line_.templatePath, &reason)) {
            Fail(kExitUsage, "cannot read the template " + line_.templatePath + ": " + reason);
        }
    }

    void LoadTemplate() {
        if (line_.templatePath.empty()) return;
        if (printer()->ExecuteCommand(InvoicePrintLoadTemplate, TextParam(line_.templatePath), 0) != 1) {
            Fail(kExitFailed, "the library refused the template " + line_.templatePath +
                                  " (invoice-print lint " + line_.templatePath + " says why)");
        }
    }

    // Without --device the bytes go to the capture file. The tool only makes sure it exists and
    // never empties it itself: another run may hold it, and the library empties it once the lock
    // is its own.
    void OpenDevice() {
        std::string device = line_.device;
        if (device.empty()) {
            capture_ = CapturePath(line_);
            std::string reason;
            if (!MakeParents(capture_, &reason)) Fail(kExitUsage, "cannot create the capture " + capture_ + ": " + reason);
            const int fd = ::open(capture_.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
            if (fd < 0) {
                Fail(kExitUsage, "cannot create the capture " + capture_ + ": " + std::generic_category().message(errno));
            }
            ::close(fd);
            device = "LPT:" + capture_;
        }
        std::string gbkDevice, reason;
        if (!Utf8ToGbk(device, &gbkDevice, &reason)) Fail(kExitUsage, "device name: " + reason);
        printer()->ExecuteCommand(InvoicePrintSetDeviceName, TextParam(gbkDevice), 0);
        if (printer()->ExecuteCommand(InvoicePrintOpenDevice, 0, 0) != 1) {
            // A port whose set-up failed stays held by the engine until it is closed.
            // The library's reason is read first: the close would not change it, but it is the
            // open's own.
            const std::string reason = OpenFailure(device);
            printer()->ExecuteCommand(InvoicePrintCloseDevice, 0, 0);
            Fail(kExitFailed, "cannot open the device " + device + ": " + reason);
        }
        opened_ = true;
    }

    // The library's reason for the failed open, with the tool's own way out where there is one.
    std::string OpenFailure(const std::string &device) const {
        std::string reason = GbkToUtf8Text(library_.DeviceErrorText().c_str());
        if (reason.empty()) return "the library does not say why (it is older than this tool)";
        if (!line_.device.empty() && device.compare(0, 4, "LPT:") == 0 && reason.compare(0, 15, "no such device:") == 0) {
            reason += " (leave out --device to write the capture file)";
        }
        return reason;
    }

    // The regular file whose size counts the bytes sent, when there is one.
    std::string SentFile() const {
        if (!capture_.empty()) return capture_;
        if (line_.device.compare(0, 4, "LPT:") == 0 && IsRegularFile(line_.device.substr(4))) return line_.device.substr(4);
        return std::string();
    }

    void Close() {
        if (!opened_) return;
        printer()->ExecuteCommand(InvoicePrintCloseDevice, 0, 0);
        opened_ = false;
    }

    // Runs one device command; 0 from the library is a failed operation.
    void Command(int code, intptr_t param1, int param2, const std::string &what) {
        PrintInterrupt interrupt(SentFile());
        if (printer()->ExecuteCommand(code, param1, param2) != 1) {
            Fail(kExitFailed, what + " failed" + MessageHint());
        }
    }

    std::string MessageHint() const {
        return OperatorMessageCount() > 0 ? " (see the printer message above)" : "";
    }

    // Where the bytes went, once the device is closed.
    void ReportOutput() {
        Close();
        if (line_.json) return;
        if (capture_.empty()) {
            out_ << "device: " << line_.device << "\n";
            return;
        }
        out_ << "capture: " << capture_ << " (" << CaptureBytes() << " bytes)\n";
    }

    long long CaptureBytes() const {
        struct stat info;
        return ::stat(capture_.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
    }

    // The outcome as JSON fields: where the bytes went.
    void AddOutput(nlohmann::ordered_json *result) {
        Close();
        if (capture_.empty()) {
            (*result)["device"] = line_.device;
        } else {
            (*result)["capture"] = capture_;
            (*result)["bytes"] = CaptureBytes();
        }
    }

    const std::string &capture() const { return capture_; }

    // The printer's state, asked before anything of the job (and the printer's set-up) is sent:
    // a printer that is not ready fails the command with nothing sent; one that does not answer
    // fails it with --confirm on, and with auto gets the job unconfirmed (the library is not asked
    // to wait for it again). Nothing is asked with off, nor of a file.
    void CheckPrinterBeforeJob() {
        const int mode = line_.confirm == "on" ? INVOICEPRINT_CONFIRM_ON
                         : line_.confirm == "off" ? INVOICEPRINT_CONFIRM_OFF : INVOICEPRINT_CONFIRM_AUTO;
        if (!library_.SetConfirmation(mode)) {
            if (mode == INVOICEPRINT_CONFIRM_ON) Fail(kExitFailed, "the library " + library_.path() + " cannot confirm jobs");
            return;
        }
        if (mode == INVOICEPRINT_CONFIRM_OFF) return;
        invoiceprint_status status{};
        if (library_.QueryStatus(&status) != 1) {
            if (mode == INVOICEPRINT_CONFIRM_ON) {
                Fail(kExitFailed, "the printer did not answer the status request, nothing was sent (is it a "
                                  "write-only line? --confirm auto prints without confirmation)");
            }
            library_.SetConfirmation(INVOICEPRINT_CONFIRM_OFF);
            return;
        }
        const std::string notReady = NotReadyReason(status);
        if (!notReady.empty()) Fail(kExitFailed, "the printer is not ready (" + notReady + "), nothing was sent");
    }

    // How the last print ended: confirmed by the printer, or only sent.
    bool LastJobConfirmed() const { return library_.JobOutcome() == INVOICEPRINT_JOB_CONFIRMED; }

    // What a person reads for a job that went out: "printed" once the printer confirmed it, or
    // when the bytes went into a file (the file holds the whole job); "sent, not confirmed" for a
    // printer that was not asked or did not answer.
    std::string Done() const {
        return LastJobConfirmed() || !SentFile().empty() ? "printed" : "sent, not confirmed";
    }

    int QueryStatus(invoiceprint_status *status) const { return library_.QueryStatus(status); }

    // "out of paper", "offline", ...; empty when nothing stops a job.
    static std::string NotReadyReason(const invoiceprint_status &status) {
        if (status.paper_out) return "out of paper";
        if (status.cover_open) return "cover open";
        if (status.error) return "error";
        if (!status.online) return "offline";
        return std::string();
    }

    static std::string CapturePath(const CommandLine &line) {
        return line.capture.empty() ? kDefaultCapture : line.capture;
    }

private:
    const CommandLine &line_;
    std::ostream &out_;
    LoadedLibrary library_;
    bool opened_ = false;
    std::string capture_;
};

// Owns a library document.
class Document {
public:
    explicit Document(IPrintData *data) : data_(data) {
        if (data_ == nullptr) Fail(kExitFailed, "the library could not create a document");
    }
    ~Document() { data_->Release(); }
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    IPrintData *get() const { return data_; }

private:
    IPrintData *data_;
};

void PrintWarnings(const CommandLine &line, const std::vector<std::string> &warnings, std::ostream &err) {
    for (const std::string &warning : warnings) err << "invoice-print " << line.command << ": warning: " << warning << "\n";
}

// The document named on the command line; "-" is standard input, read to its end. What the reader
// warns about is said at once.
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
    document.warnings.clear();
    return document;
}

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

// The whole template file, for lint's look at it; empty when unreadable (the session says why).
std::string TemplateText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    return text.str();
}

// A template that lint rates as an error prints badly or not at all (elements over each other, a
// hex command that sends other bytes, an element past the form): refused unless --force.
void RefuseLintErrors(const CommandLine &line) {
    if (line.force) return;
    for (const LintFinding &finding : LintTemplateText(TemplateText(line.templatePath))) {
        if (!finding.error) continue;
        Fail(kExitUsage, "the template " + line.templatePath + " has an error, nothing was printed: " +
                             line.templatePath + (finding.line > 0 ? ":" + std::to_string(finding.line) : "") + ": " +
                             finding.text + " (invoice-print lint " + line.templatePath +
                             " lists every finding; print anyway with --force)");
    }
}

// Fails with every error the library's validation finds (prefix before each), after its warnings
// (none for the parts of a split, whose values the whole document's validation has warned about).
// The whole document of a split needs no total of its own: each part is given the sum of its items.
void Validate(const Session &session, const CommandLine &line, DocumentKind kind, const HostDocument &document,
              const std::string &prefix, std::ostream &err, bool part = false) {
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
        if (!reason.empty()) reason += "\ninvoice-print " + line.command + ": ";
        reason += prefix + error;
    }
    Fail(kExitUsage, reason);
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

// The items of each invoice after a check: 1-based first and last item.
std::vector<std::pair<int, int>> InvoiceGroups(IPrintData *data, int items) {
    std::vector<std::pair<int, int>> invoices;
    int first = 1;
    for (int i = 0; i < items; ++i) {
        if (data->IsInvoiceBreak(i) == 1 || i == items - 1) {
            invoices.emplace_back(first, i + 1);
            first = i + 2;
        }
    }
    return invoices;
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

std::string Range(const std::pair<int, int> &items) {
    return std::to_string(items.first) + (items.second != items.first ? "-" + std::to_string(items.second) : "");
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
    session.CheckTemplateFile();
    session.LoadLibrary();
    session.LoadTemplate();
    RefuseLintErrors(line);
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
            StartProgress(ExpectedPages(line.templatePath, invoice, CopyMode(part.document)));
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

// Says which limits the check reads as 0 because the document does not set them.
void WarnMissingLimits(const CommandLine &line, const HostDocument &document, std::ostream &err) {
    const struct {
        int number;
        const char *name;
    } limits[] = {{InvoicePrintSingleInvoiceLimit, "SingleInvoiceLimit"},
                  {InvoicePrintCumulativeLimit, "CumulativeLimit"},
                  {InvoicePrintInvoicesRemaining, "InvoicesRemaining"}};
    std::string missing;
    for (const auto &limit : limits) {
        const bool set = std::any_of(document.properties.begin(), document.properties.end(),
                                     [&](const std::pair<int, int> &p) { return p.first == limit.number; });
        if (!set) missing += std::string(missing.empty() ? "" : ", ") + limit.name + " (" + std::to_string(limit.number) + ")";
    }
    if (!missing.empty()) {
        err << "invoice-print check: warning: " << line.args[0] << ": no " << missing
            << ": the check reads a limit that is not set as 0 (amounts in fen)\n";
    }
}

int RunCheck(const CommandLine &line, std::ostream &out, std::ostream &err) {
    HostDocument document = ReadDocument(line, DocumentKind::Check, err);
    Session session(line, out);
    session.CheckTemplateFile();
    session.LoadLibrary();
    session.LoadTemplate();
    IInvoicePrint *printer = session.printer();
    RewriteThroughRules(session.rules(), DocumentKind::Check, &document);
    Validate(session, line, DocumentKind::Check, document, "", err);
    WarnMissingLimits(line, document, err);
    Document data(printer->CreateCheckData());
    if (!FillPrintData(document, data.get())) Fail(kExitFailed, "the library could not create a row");
    const int passed = printer->CheckInvoice(data.get());
    const int code = printer->GetErrorCode();
    const std::string message = GbkToUtf8Text(printer->GetErrorText());

    // The library keeps the breaks of 100 items; a document of more fails the check (error 3).
    const int items = std::min(data.get()->GetRowCount(), 100);
    const auto invoices = passed == 1 ? InvoiceGroups(data.get(), items) : std::vector<std::pair<int, int>>();
    if (line.json) {
        Json result = {{"passed", passed == 1}, {"errorCode", code}, {"message", message}, {"items", items}};
        Json &list = result["invoices"] = Json::array();
        for (const auto &group : invoices) list.push_back({{"firstItem", group.first}, {"lastItem", group.second}});
        out << JsonLine(result);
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

// probe: whether the device opens, found without changing it. A file is neither created nor
// emptied and a FIFO not opened; a serial port goes through the library's own open as well,
// since opening it changes nothing on it.
int RunProbe(const CommandLine &line, std::ostream &out) {
    std::string device = line.device;
    if (device.empty()) {
        const std::string capture = Session::CapturePath(line);
        if (::access(capture.c_str(), F_OK) != 0) {
            out << "device opens: yes\ncapture: " << capture << " does not exist yet; the first command that sends creates it\n";
            return kExitOk;
        }
        device = "LPT:" + capture;
    }
    // The library's own diagnosis, which opens nothing that it would change.
    const DeviceDiagnosis check = Env::Default()->DiagnoseDevice(device);
    if (!check.opens) Fail(kExitFailed, "the device " + device + " does not open: " + check.reason);
    if (device.compare(0, 3, "COM") == 0) {
        Session session(line, out);
        session.LoadLibrary();
        session.OpenDevice();
        session.Close();
    }
    out << "device opens: yes\n";
    if (!check.note.empty()) out << "note: " << check.note << "\n";
    out << (line.device.empty() ? "capture: " + device.substr(4) : "device: " + device) << "\n";
    return kExitOk;
}

std::string Hex(const unsigned char *bytes, size_t count) {
    std::string text;
    char digits[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%s%02X", i == 0 ? "" : " ", bytes[i]);
        text += digits;
    }
    return text;
}

// status: the printer's own answer to the real-time status requests, asked once.
int RunStatus(const CommandLine &line, std::ostream &out) {
    Session session(line, out);
    session.LoadLibrary();
    session.OpenDevice();
    invoiceprint_status status{};
    if (session.QueryStatus(&status) != 1) {
        Fail(kExitFailed, "the printer on " + line.device + " did not answer the status request (a write-only line, "
                          "a printer that does not answer status, or a file)");
    }
    const std::string notReady = Session::NotReadyReason(status);
    const std::string raw = Hex(status.raw, sizeof status.raw);
    if (line.json) {
        out << Json({{"device", line.device}, {"ready", notReady.empty()}, {"online", status.online == 1},
                     {"paperOut", status.paper_out == 1}, {"paperNearEnd", status.paper_near_end == 1},
                     {"coverOpen", status.cover_open == 1}, {"error", status.error == 1}, {"raw", raw}})
                   .dump()
            << "\n";
    } else {
        out << "device: " << line.device << "\n"
            << "ready: " << (notReady.empty() ? "yes" : "no (" + notReady + ")") << "\n"
            << "online: " << (status.online ? "yes" : "no") << "\n"
            << "paper: " << (status.paper_out ? "out" : status.paper_near_end ? "near its end" : "yes") << "\n"
            << "cover: " << (status.cover_open ? "open" : "closed") << "\n"
            << "error: " << (status.error ? "yes" : "no") << "\n"
            << "status bytes: " << raw << " (DLE EOT 1, 2, 3, 4)\n";
    }
    return notReady.empty() ? kExitOk : kExitFailed;
}

int RunDeviceCommand(const CommandLine &line, std::ostream &out) {
    const std::string &command = line.command;
    if (command == "probe") return RunProbe(line, out);
    if (command == "status") return RunStatus(line, out);
    Session session(line, out);
    session.CheckTemplateFile();
    int n = 0;
    std::string text;
    if (command == "feed" || command == "reverse-feed") n = ParseCount(line.args[0], "N", 0, 255);
    if (command == "test-line") {
        if (!line.count.empty()) n = ParseCount(line.count, "--count", 1, 1000000);
        else n = 1;
        std::string reason;
        if (!Utf8ToGbk(line.args[0], &text, &reason)) Fail(kExitUsage, "TEXT: " + reason);
    }
    session.LoadLibrary();
    session.LoadTemplate();
    session.OpenDevice();
    if (command == "init") {
        session.Command(InvoicePrintInitializePrinter, 0, 0, "initialising the printer");
    } else if (command == "test-line") {
        session.Command(InvoicePrintPrintLineRepeated, TextParam(text), n, "the test line");
    } else if (command == "feed") {
        session.Command(InvoicePrintFeedLines, n, 0, "the feed");
    } else if (command == "reverse-feed") {
        session.Command(InvoicePrintReverseFeedLines, n, 0, "the reverse feed");
    } else if (command == "tear-offset") {
        session.Command(InvoicePrintReverseFeedTearOffset, 0, 0, "the reverse feed by the tear offset");
    }
    out << "sent: " << command << "\n";
    session.ReportOutput();
    return kExitOk;
}

}  // namespace

int RunHostCommand(const CommandLine &line, std::ostream &out, std::ostream &err) {
    try {
        if (line.command == "print") return RunPrint(line, DocumentKind::Invoice, out, err);
        if (line.command == "summary") return RunPrint(line, DocumentKind::Summary, out, err);
        if (line.command == "check") return RunCheck(line, out, err);
        return RunDeviceCommand(line, out);
    } catch (const CommandFailure &failure) {
        if (line.json) {
            out << JsonFailureLine(failure.status, failure.reason);
        }
        out.flush();
        err << "invoice-print " << line.command << ": " << failure.reason << "\n";
        return failure.status;
    }
}

}  // namespace invoiceprint
