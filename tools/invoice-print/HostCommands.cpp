/*
 * Runs the print, summary, check and device commands by driving the invoice library through one
 * Session. The commands check what they can of the user's input before loading the library, and
 * those that need a device open it only after the template is loaded. A step that cannot go on
 * calls Fail, whose exception unwinds the Session and Document objects and is turned into an error
 * line and exit status by RunHostCommand. Session decides whether bytes go to a named device or to
 * a capture file, and the capture must be closed before it is measured or rendered as a preview.
 */
#include "HostCommands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <system_error>
#include <utility>
#include <vector>

#include "HostDocument.h"
#include "LibraryLoader.h"
#include "OperatorMessages.h"
#include "TextCodec.h"
#include "Viewer.h"
#include "invoiceprint/InvoicePrint.h"

namespace invoiceprint {
namespace {

// Thrown inside this file only, to leave a command with its status and reason.
struct CommandFailure {
    int status;
    // Holds the bare reason; RunHostCommand puts the program and command name in front and ends
    // the line.
    std::string reason;
};

[[noreturn]] void Fail(int status, const std::string &reason) { throw CommandFailure{status, reason}; }

// The library gets the string's own buffer as an integer, so the string must stay alive and
// unchanged for as long as the pointer is used. Pass a named string, not a temporary that ends
// before the call does.
intptr_t TextParam(const std::string &text) { return reinterpret_cast<intptr_t>(text.c_str()); }

// Both bounds are allowed. Because they are ints, a value that passes the range test fits the cast
// at the end.
int ParseCount(const std::string &text, const std::string &what, int low, int high) {
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // For empty text strtol leaves end on the terminating zero, which looks like a full parse,
    // hence the separate test. With "12x" end stops at the x and the text is refused.
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
        Fail(kExitUsage, what + " must be a whole number from " + std::to_string(low) + " to " +
                             std::to_string(high) + ", not \"" + text + "\"");
    }
    return static_cast<int>(value);
}

bool FileReadable(const std::string &path, std::string *reason) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        *reason = std::generic_category().message(errno);
        return false;
    }
    // A directory also passes stat, so it is refused here with its own reason.
    if (!S_ISREG(info.st_mode)) {
        *reason = "not a regular file";
        return false;
    }
    return true;
}

// One run of the library: the loaded object, the device it opened, the capture it writes.
class Session {
public:
    Session(const CommandLine &line, std::ostream &out) : line_(line), out_(out) {}

    // The destructor body runs before library_ is destroyed, so the printer can still be called
    // here. This covers a command left by an exception; after Close, opened_ is false and nothing
    // is sent twice.
    ~Session() {
        if (opened_) printer()->ExecuteCommand(InvoicePrintCloseDevice, 0, 0);
    }

    // Needs a successful LoadLibrary first.
    IInvoicePrint *printer() const { return library_.printer(); }

    void LoadLibrary() {
        std::string error;
        if (!library_.Load(line_.library, &error)) Fail(kExitFailed, error);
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

    // Without --device the bytes go to the capture file, emptied first; the library opens only
    // a stream path that exists.
    void OpenDevice() {
        std::string device = line_.device;
        if (device.empty()) {
            capture_ = line_.capture.empty() ? kDefaultCapture : line_.capture;
            // The result is ignored because the directory may exist already; the stream test below
            // reports a capture that cannot be created.
            if (line_.capture.empty()) ::mkdir("out", 0777);
            // The stream lives only in this block, so the emptied file is closed again before the
            // library opens it by name.
            std::ofstream create(capture_, std::ios::binary | std::ios::trunc);
            if (!create) {
                Fail(kExitUsage, "cannot create the capture " + capture_ + ": " +
                                     std::generic_category().message(errno));
            }
            device = "LPT:" + capture_;
        }
        std::string gbkDevice, reason;
        if (!Utf8ToGbk(device, &gbkDevice, &reason)) Fail(kExitUsage, "device name: " + reason);
        // The result is not looked at; a name the library cannot use shows up as a failed open on
        // the next call.
        printer()->ExecuteCommand(InvoicePrintSetDeviceName, TextParam(gbkDevice), 0);
        if (printer()->ExecuteCommand(InvoicePrintOpenDevice, 0, 0) != 1) {
            Fail(kExitFailed, "cannot open the device " + device +
                                  " (it does not exist, is not a COM or LPT name, is busy, or may not be "
                                  "opened by this user)");
        }
        // Set only after the open succeeded, so neither Close nor the destructor sends a close for
        // a device that was never opened.
        opened_ = true;
    }

    void Close() {
        if (!opened_) return;
        printer()->ExecuteCommand(InvoicePrintCloseDevice, 0, 0);
        opened_ = false;
    }

    // Runs one device command; 0 from the library is a failed operation.
    void Command(int code, intptr_t param1, int param2, const std::string &what) {
        if (printer()->ExecuteCommand(code, param1, param2) != 1) {
            Fail(kExitFailed, what + " failed" + MessageHint());
        }
    }

    std::string MessageHint() const {
        return OperatorMessageCount() > 0 ? " (see the printer message above)" : "";
    }

    // Where the bytes went, once the device is closed.
    void ReportOutput() {
        // Closing comes first so that the size read below is taken after the library has finished
        // with the file.
        Close();
        if (capture_.empty()) {
            out_ << "device: " << line_.device << "\n";
            return;
        }
        struct stat info;
        // A capture that cannot be examined is reported as 0 bytes.
        const long long size = ::stat(capture_.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
        out_ << "capture: " << capture_ << " (" << size << " bytes)\n";
    }

    const std::string &capture() const { return capture_; }

private:
    // Held by reference, so the command line must outlive the session.
    const CommandLine &line_;
    std::ostream &out_;
    LoadedLibrary library_;
    bool opened_ = false;
    // Set by OpenDevice when no device was named; ReportOutput takes an empty value to mean that
    // the bytes went to line_.device.
    std::string capture_;
};

// Owns a library document.
class Document {
public:
    explicit Document(IPrintData *data) : data_(data) {
        // Throwing from the constructor means the destructor does not run, so Release is not
        // called on a null pointer.
        if (data_ == nullptr) Fail(kExitFailed, "the library could not create a document");
    }
    ~Document() { data_->Release(); }
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    IPrintData *get() const { return data_; }

private:
    IPrintData *data_;
};

// Needs at least one entry in line.args. Warnings do not stop the command; a refused document ends
// it as a usage error.
HostDocument ReadDocument(const CommandLine &line, DocumentKind kind, std::ostream &err) {
    HostDocument document;
    std::string error;
    if (!ReadHostDocumentFile(line.args[0], kind, &document, &error)) Fail(kExitUsage, error);
    for (const std::string &warning : document.warnings) err << "warning: " << warning << "\n";
    return document;
}

// Call it after ReportOutput, which closes the device, so that the capture is complete when it is
// rendered.
void Preview(const CommandLine &line, const Session &session, std::ostream &out, std::ostream &err) {
    if (line.preview.empty()) return;
    std::string message;
    const int status = RenderCaptureToPng(session.capture(), line.preview, PngOptions(), message);
    if (status == kViewFailed) Fail(kExitFailed, "preview: " + message);
    // A message without a failed status is passed on as a note, with a line break added only if it
    // lacks one.
    if (!message.empty()) err << message << (message.back() == '\n' ? "" : "\n");
    out << "preview: " << line.preview << "\n";
}

int RunPrint(const CommandLine &line, DocumentKind kind, std::ostream &out, std::ostream &err) {
    if (!line.preview.empty() && !line.device.empty()) {
        Fail(kExitUsage, "--preview needs the capture file: leave out --device");
    }
    // The document and template file are checked before OpenDevice empties the capture, so a bad
    // input leaves the previous capture as it was.
    const HostDocument document = ReadDocument(line, kind, err);
    Session session(line, out);
    session.CheckTemplateFile();
    session.LoadLibrary();
    session.LoadTemplate();
    session.OpenDevice();
    session.Command(InvoicePrintInitializePrinter, 0, 0, "initialising the printer");
    IInvoicePrint *printer = session.printer();
    // Declared after session and so destroyed before it: the document is released while the
    // library object still exists.
    Document data(kind == DocumentKind::Invoice ? printer->CreateInvoiceData() : printer->CreateSummaryData());
    if (!FillPrintData(document, data.get())) Fail(kExitFailed, "the library could not create a row");
    const int printed = kind == DocumentKind::Invoice ? printer->PrintInvoice(data.get())
                                                       : printer->PrintSummary(data.get());
    if (printed != 1) {
        // Bytes may already have gone out before the failure, so the output is reported before the
        // command fails.
        session.ReportOutput();
        Fail(kExitFailed, std::string("the ") + (kind == DocumentKind::Invoice ? "invoice" : "summary report") +
                              " was not printed" + session.MessageHint());
    }
    out << "printed: " << (kind == DocumentKind::Invoice ? "invoice" : "summary report") << "\n";
    session.ReportOutput();
    Preview(line, session, out, err);
    return kExitOk;
}

// Opens no device, so no capture is created or emptied.
int RunCheck(const CommandLine &line, std::ostream &out, std::ostream &err) {
    const HostDocument document = ReadDocument(line, DocumentKind::Check, err);
    Session session(line, out);
    session.CheckTemplateFile();
    session.LoadLibrary();
    session.LoadTemplate();
    IInvoicePrint *printer = session.printer();
    Document data(printer->CreateCheckData());
    if (!FillPrintData(document, data.get())) Fail(kExitFailed, "the library could not create a row");
    const int passed = printer->CheckInvoice(data.get());
    const int code = printer->GetErrorCode();
    const std::string message = GbkToUtf8Text(printer->GetErrorText());
    out << "check: " << (passed == 1 ? "passed" : "failed") << "\n";
    out << "error code: " << code << "\n";
    if (!message.empty()) out << "message: " << message << "\n";
    // The code and message are already on out, so this returns the status directly instead of
    // adding a reason through Fail.
    if (passed != 1) return kExitFailed;

    // The library keeps the breaks of the first 100 items; later rows are not checked.
    const int items = std::min(data.get()->GetRowCount(), 100);
    std::vector<std::pair<int, int>> invoices;
    int first = 1;
    for (int i = 0; i < items; ++i) {
        // The last item closes an invoice even without a break. With 5 items and a break at index
        // 1, the pairs are (1, 2) and (3, 5), printed as "items 1-2" and "items 3-5". A break on
        // the last item adds just one pair, and no items give no invoices.
        if (data.get()->IsInvoiceBreak(i) == 1 || i == items - 1) {
            invoices.emplace_back(first, i + 1);
            first = i + 2;
        }
    }
    out << "items: " << items << "\n";
    out << "invoices: " << invoices.size() << "\n";
    for (size_t n = 0; n < invoices.size(); ++n) {
        out << "invoice " << n + 1 << ": items " << invoices[n].first;
        if (invoices[n].second != invoices[n].first) out << "-" << invoices[n].second;
        out << "\n";
    }
    return kExitOk;
}

int RunDeviceCommand(const CommandLine &line, std::ostream &out) {
    const std::string &command = line.command;
    Session session(line, out);
    session.CheckTemplateFile();
    int n = 0;
    // Declared at function level because TextParam hands its buffer to the library further down.
    std::string text;
    // Arguments are parsed before the device is opened, so a wrong count neither empties the
    // capture nor sends a byte.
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
    // probe matches no branch above: OpenDevice leaves by exception on failure, so reaching this
    // line is the answer.
    out << (command == "probe" ? "device opens: yes" : "sent: " + command) << "\n";
    session.ReportOutput();
    return kExitOk;
}

}  // namespace

// Only CommandFailure is turned into a status; other exceptions pass to the caller.
int RunHostCommand(const CommandLine &line, std::ostream &out, std::ostream &err) {
    try {
        if (line.command == "print") return RunPrint(line, DocumentKind::Invoice, out, err);
        if (line.command == "summary") return RunPrint(line, DocumentKind::Summary, out, err);
        if (line.command == "check") return RunCheck(line, out, err);
        return RunDeviceCommand(line, out);
    } catch (const CommandFailure &failure) {
        // Flushed first so that results already written appear before the error line when both
        // streams share a terminal.
        out.flush();
        err << "invoice-print " << line.command << ": " << failure.reason << "\n";
        return failure.status;
    }
}

}  // namespace invoiceprint
