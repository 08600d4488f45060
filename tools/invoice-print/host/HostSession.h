// One run of the library for a host command (print, summary, check and the device commands): the
// loaded library, the template read once and handed to it, the device it opened, the capture it
// writes, and the printer's state before a job. A failure leaves the command through Fail with
// its exit status and a one-line reason, which RunHostCommand reports.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_HOSTSESSION_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_HOSTSESSION_H

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "host/LibraryLoader.h"
#include "host/TemplateFile.h"
#include "invoiceprint/InvoicePrint.h"
#include "invoiceprint/InvoicePrintRules.h"
#include "invoiceprint/invoiceprint.h"

namespace invoiceprint {

// Thrown by Fail to leave a host command with its status and reason.
struct CommandFailure {
    int status;
    std::string reason;
};

[[noreturn]] void Fail(int status, const std::string &reason);

// The address of text as ExecuteCommand's first parameter.
intptr_t TextParam(const std::string &text);

// The whole number text from low to high; anything else fails with status 2, naming what.
int ParseCount(const std::string &text, const std::string &what, int low, int high);

class Session {
public:
    Session(const CommandLine &line, std::ostream &out) : line_(line), out_(out) {}
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    IInvoicePrint *printer() const { return library_.printer(); }
    IInvoicePrintRules *rules() const { return library_.rules(); }

    void LoadLibrary();

    // Reads the --template file, once for the whole command, before the library is loaded, so
    // a missing file is an input error (status 2), not a refusal. Nothing without --template.
    void ReadTemplate();
    // Hands the library the bytes ReadTemplate read; its refusal fails with status 1.
    void LoadTemplate();
    // The template as read; empty without --template.
    const TemplateFile &templateFile() const { return template_; }

    // Opens --device, or without it the capture file (created with its folders, never emptied
    // by the tool: the library empties it once the lock is its own).
    void OpenDevice();
    void Close();

    // The regular file whose size counts the bytes sent, when there is one.
    std::string SentFile() const;

    // Runs one device command; 0 from the library fails with "WHAT failed".
    void Command(int code, intptr_t param1, int param2, const std::string &what);
    // " (see the printer message above)" once the library has told the operator something.
    std::string MessageHint() const;

    // Closes the device and says where the bytes went: as a line, or (with --json) nothing.
    void ReportOutput();
    // Closes the device and adds where the bytes went to the JSON result.
    void AddOutput(nlohmann::ordered_json *result);
    const std::string &capture() const { return capture_; }

    // The printer's state, asked before anything of the job (and the printer's set-up) is sent:
    // a printer that is not ready fails the command with nothing sent; one that does not answer
    // fails it with --confirm on, and with auto gets the job unconfirmed (the library is not asked
    // to wait for it again). Nothing is asked with off, nor of a file.
    void CheckPrinterBeforeJob();
    // How the last print ended: confirmed by the printer, or only sent.
    bool LastJobConfirmed() const;
    // What a person reads for a job that went out: "printed" once the printer confirmed it, or
    // when the bytes went into a file (the file holds the whole job); "sent, not confirmed" for a
    // printer that was not asked or did not answer.
    std::string Done() const;

    int QueryStatus(invoiceprint_status *status) const { return library_.QueryStatus(status); }

    // "out of paper", "offline", ...; empty when nothing stops a job.
    static std::string NotReadyReason(const invoiceprint_status &status);
    // --capture, or the default capture file.
    static std::string CapturePath(const CommandLine &line);

private:
    std::string OpenFailure(const std::string &device) const;
    long long CaptureBytes() const;

    const CommandLine &line_;
    std::ostream &out_;
    LoadedLibrary library_;
    TemplateFile template_;
    bool opened_ = false;
    std::string capture_;
};

// Owns a library document; a null one fails the command.
class Document {
public:
    explicit Document(IPrintData *data);
    ~Document() { data_->Release(); }
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    IPrintData *get() const { return data_; }

private:
    IPrintData *data_;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_HOSTSESSION_H
