/*
 * Carries one command's use of the library from loading it to closing the device. LoadLibrary has
 * to come before the steps that go through printer(), and ReadTemplate before LoadTemplate, which
 * hands over the bytes it kept. OpenDevice settles where the output goes: capture_ is filled only
 * when no --device was given, and the reporting methods later tell the two cases apart by whether
 * it is empty. Errors leave as a thrown CommandFailure, so cleanup rests on destructors, with
 * opened_ recording whether there is still a device to close.
 */
#include "host/HostSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <system_error>

#include "TextCodec.h"
#include "host/OperatorMessages.h"
#include "host/PrintInterrupt.h"

namespace invoiceprint {
namespace {

// mkdir -p of the folders above path.
bool MakeParents(const std::string &path, std::string *reason) {
    // The search starts at 1 so that the root slash of an absolute path does not yield an empty
    // folder name. For "a/b/c.bin" it makes "a", then "a/b", and leaves the last part alone.
    // EEXIST also covers a plain file in the way, which then shows up as a failure of the next
    // mkdir or of the caller's open.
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

}  // namespace

void Fail(int status, const std::string &reason) { throw CommandFailure{status, reason}; }

// The result borrows the string's buffer, so the string must stay alive and unchanged for as long
// as the pointer is in use.
intptr_t TextParam(const std::string &text) { return reinterpret_cast<intptr_t>(text.c_str()); }

int ParseCount(const std::string &text, const std::string &what, int low, int high) {
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Empty text needs its own test, because strtol then leaves end on the terminator just as
    // after a full parse. "12x" stops at the x and is refused, while leading blanks and a sign are
    // accepted. The range is checked on the long, so the cast below cannot lose digits.
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
        Fail(kExitUsage, what + " must be a whole number from " + std::to_string(low) + " to " +
                             std::to_string(high) + ", not \"" + text + "\"");
    }
    return static_cast<int>(value);
}

Session::~Session() {
    // Reached with opened_ still set when a failure unwinds the command. library_ is a member and
    // is destroyed only after this body, so the printer can still be called here.
    if (opened_) printer()->ExecuteCommand(InvoicePrintCloseDevice, 0, 0);
}

void Session::LoadLibrary() {
    std::string error;
    if (!library_.Load(line_.library, &error)) Fail(kExitLibrary, error);
}

void Session::ReadTemplate() {
    if (line_.templatePath.empty()) return;
    std::string reason;
    if (!ReadTemplateFile(line_.templatePath, &template_, &reason)) {
        Fail(kExitUsage, "cannot read the template " + line_.templatePath + ": " + reason);
    }
}

void Session::LoadTemplate() {
    if (line_.templatePath.empty()) return;
    // The bytes already read, through a file in memory; the file's own path only where there are
    // none (a file too large to be a template) or no file in memory can be made.
    std::unique_ptr<MemoryFile> memory;
    // Declared outside the if so that the file in memory lasts until the load command below has
    // returned.
    if (template_.read) memory.reset(new MemoryFile(template_.bytes));
    const std::string &path = memory && !memory->path().empty() ? memory->path() : line_.templatePath;
    if (printer()->ExecuteCommand(InvoicePrintLoadTemplate, TextParam(path), 0) != 1) {
        Fail(kExitFailed, "the library refused the template " + line_.templatePath +
                              " (invoice-print lint " + line_.templatePath + " says why)");
    }
}

// Without --device the bytes go to the capture file. The tool only makes sure it exists and
// never empties it itself: another run may hold it, and the library empties it once the lock
// is its own.
void Session::OpenDevice() {
    std::string device = line_.device;
    if (device.empty()) {
        capture_ = CapturePath(line_);
        std::string reason;
        if (!MakeParents(capture_, &reason)) Fail(kExitUsage, "cannot create the capture " + capture_ + ": " + reason);
        // Without O_TRUNC an existing capture keeps its content. O_NONBLOCK makes a pipe with no
        // reader fail at once instead of hanging the command.
        const int fd = ::open(capture_.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            Fail(kExitUsage, "cannot create the capture " + capture_ + ": " + std::generic_category().message(errno));
        }
        ::close(fd);
        device = "LPT:" + capture_;
    }
    std::string gbkDevice, reason;
    // gbkDevice is a named local because the next command receives only its address. The messages
    // keep using the UTF-8 device.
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
    // Set only after a successful open; the failure branch has already closed the device, and the
    // destructor must not do so again.
    opened_ = true;
}

// The library's reason for the failed open, with the tool's own way out where there is one.
std::string Session::OpenFailure(const std::string &device) const {
    std::string reason = GbkToUtf8Text(library_.DeviceErrorText().c_str());
    if (reason.empty()) return "the library does not say why (it is older than this tool)";
    // The default capture also gets an "LPT:" name, so line_.device is tested first: the advice
    // makes sense only to someone who passed --device.
    if (!line_.device.empty() && device.compare(0, 4, "LPT:") == 0 && reason.compare(0, 15, "no such device:") == 0) {
        reason += " (leave out --device to write the capture file)";
    }
    return reason;
}

std::string Session::SentFile() const {
    if (!capture_.empty()) return capture_;
    if (line_.device.compare(0, 4, "LPT:") == 0 && IsRegularFile(line_.device.substr(4))) return line_.device.substr(4);
    return std::string();
}

void Session::Close() {
    if (!opened_) return;
    printer()->ExecuteCommand(InvoicePrintCloseDevice, 0, 0);
    opened_ = false;
}

void Session::Command(int code, intptr_t param1, int param2, const std::string &what) {
    // Spans the library call and is destroyed on both the normal return and the throw.
    PrintInterrupt interrupt(SentFile());
    if (printer()->ExecuteCommand(code, param1, param2) != 1) {
        Fail(kExitFailed, what + " failed" + MessageHint());
    }
}

std::string Session::MessageHint() const {
    return OperatorMessageCount() > 0 ? " (see the printer message above)" : "";
}

void Session::ReportOutput() {
    // Closing comes first, even with --json, so that the size reported below is taken after the
    // device is closed.
    Close();
    if (line_.json) return;
    if (capture_.empty()) {
        out_ << "device: " << line_.device << "\n";
        return;
    }
    out_ << "capture: " << capture_ << " (" << CaptureBytes() << " bytes)\n";
}

long long Session::CaptureBytes() const {
    struct stat info;
    return ::stat(capture_.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

void Session::AddOutput(nlohmann::ordered_json *result) {
    Close();
    if (capture_.empty()) {
        (*result)["device"] = line_.device;
    } else {
        (*result)["capture"] = capture_;
        (*result)["bytes"] = CaptureBytes();
    }
}

void Session::CheckPrinterBeforeJob() {
    // Any value other than "on" or "off" counts as auto.
    const int mode = line_.confirm == "on" ? INVOICEPRINT_CONFIRM_ON
                     : line_.confirm == "off" ? INVOICEPRINT_CONFIRM_OFF : INVOICEPRINT_CONFIRM_AUTO;
    // When the library cannot set the mode, only "on" is an error; auto and off go ahead without a
    // status request.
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

bool Session::LastJobConfirmed() const { return library_.JobOutcome() == INVOICEPRINT_JOB_CONFIRMED; }

std::string Session::Done() const {
    // The condition groups as (confirmed or has a file), so an unconfirmed job written to a
    // regular file still reads "printed".
    return LastJobConfirmed() || !SentFile().empty() ? "printed" : "sent, not confirmed";
}

std::string Session::NotReadyReason(const invoiceprint_status &status) {
    // The first match wins, so a printer that is both out of paper and offline is reported as "out
    // of paper", the cause the operator can act on.
    if (status.paper_out) return "out of paper";
    if (status.cover_open) return "cover open";
    if (status.error) return "error";
    if (!status.online) return "offline";
    return std::string();
}

std::string Session::CapturePath(const CommandLine &line) {
    return line.capture.empty() ? kDefaultCapture : line.capture;
}

Document::Document(IPrintData *data) : data_(data) {
    // Throwing from the constructor means the destructor never runs, so Release is not called on a
    // null pointer.
    if (data_ == nullptr) Fail(kExitFailed, "the library could not create a document");
}

}  // namespace invoiceprint
