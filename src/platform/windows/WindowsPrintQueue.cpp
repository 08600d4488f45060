/*
 * Sends jobs raw to a spooler printer and learns their outcome by polling the queue. Open and
 * Probe share one step that checks the path and opens the printer; Open passes the handle to the
 * stream, whose destructor closes it. job_ links the calls: at zero the next Write starts a
 * document, and EndJob sets it back to zero before ending that document. failed_ makes EndJob
 * delete the job instead of waiting for it, and jobBytes_ lengthens the wait.
 */
#include "platform/windows/WindowsPrintQueue.h"

#include <winspool.h>

#include <algorithm>
#include <vector>

#include "platform/windows/WindowsDevice.h"
#include "platform/windows/WindowsError.h"
#include "platform/windows/WindowsTextConverter.h"

namespace invoiceprint {
namespace {

constexpr char kSpoolPrefix[] = "spool:";
// sizeof counts the terminating NUL, so 7 - 1 gives the 6 characters of the prefix.
constexpr size_t kSpoolPrefixLength = sizeof kSpoolPrefix - 1;
constexpr DWORD kStatusPollMs = 20;
// The document's name in the queue, as the operator sees it there: "票据" (bill).
constexpr wchar_t kDocumentName[] = L"\x7968\x636E";

// What the spooler says of a job it still holds; a job it has let go is done.
enum class JobState { Pending, Printed, Failed };

constexpr DWORD kFailedStatus = JOB_STATUS_ERROR | JOB_STATUS_OFFLINE | JOB_STATUS_PAPEROUT | JOB_STATUS_DELETING |
                                JOB_STATUS_DELETED | JOB_STATUS_BLOCKED_DEVQ | JOB_STATUS_USER_INTERVENTION;

JobState StateOf(DWORD status) {
    // Failure is tested first because status bits can be combined: a job flagged both printed and
    // in error counts as failed.
    if (status & kFailedStatus) return JobState::Failed;
    if (status & (JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE)) return JobState::Printed;
    return JobState::Pending;
}

// GetJobW is called twice, first without a buffer to learn the size needed, then to fill one. The
// job may leave the queue between the calls, so a failure of the second also counts as printed.
JobState QueryJob(HANDLE printer, DWORD job) {
    DWORD needed = 0;
    ::GetJobW(printer, job, 1, nullptr, 0, &needed);
    if (needed == 0) return JobState::Printed;  // no longer in the queue: the spooler is done with it
    std::vector<BYTE> buffer(needed);
    if (!::GetJobW(printer, job, 1, buffer.data(), needed, &needed)) return JobState::Printed;
    return StateOf(reinterpret_cast<const JOB_INFO_1W *>(buffer.data())->Status);
}

PlatformStatus OpenSpoolPrinter(const std::string &path, HANDLE *printer) {
    std::wstring name;
    // The prefix test runs first, so the substr that follows has at least one byte of name to
    // take.
    if (!IsSpoolDevicePath(path) || !GbkPathToWide(path.substr(kSpoolPrefixLength), &name))
        return StatusFromWin32(ERROR_INVALID_NAME);
    // Only the right to print is requested, so a user who may not administer the printer can still
    // open it.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!::OpenPrinterW(&name[0], printer, &defaults)) return StatusFromLastError();
    return PlatformStatus::Ok();
}

}  // namespace

bool IsSpoolDevicePath(const std::string &path) {
    // The strict comparison rejects the bare prefix: "spool:" has 6 characters and names no
    // printer.
    return path.size() > kSpoolPrefixLength && path.compare(0, kSpoolPrefixLength, kSpoolPrefix) == 0;
}

PlatformStatus WindowsSpoolStream::Open(const std::string &path, std::unique_ptr<ByteStream> *stream) {
    HANDLE printer = nullptr;
    const PlatformStatus status = OpenSpoolPrinter(path, &printer);
    // The stream now owns the printer handle; on failure *stream is left untouched.
    if (status.ok()) stream->reset(new WindowsSpoolStream(printer));
    return status;
}

PlatformStatus WindowsSpoolStream::Probe(const std::string &path) {
    HANDLE printer = nullptr;
    const PlatformStatus status = OpenSpoolPrinter(path, &printer);
    if (status.ok()) ::ClosePrinter(printer);
    return status;
}

WindowsSpoolStream::~WindowsSpoolStream() {
    // Bytes sent outside a job (a paper feed) still reach the printer when the device closes.
    if (job_ != 0) {
        ::EndPagePrinter(printer_);
        ::EndDocPrinter(printer_);
    }
    ::ClosePrinter(printer_);
}

PlatformStatus WindowsSpoolStream::StartDocument() {
    DOC_INFO_1W document{const_cast<wchar_t *>(kDocumentName), nullptr, const_cast<wchar_t *>(L"RAW")};
    const DWORD job = ::StartDocPrinterW(printer_, 1, reinterpret_cast<BYTE *>(&document));
    if (job == 0) return StatusFromLastError();
    if (!::StartPagePrinter(printer_)) {
        // The status is taken before EndDocPrinter, which could overwrite the last error.
        const PlatformStatus status = StatusFromLastError();
        ::EndDocPrinter(printer_);
        return status;
    }
    // Set only once both document and page have started, so after a failure job_ is still 0 and
    // the next Write tries again.
    job_ = job;
    failed_ = false;
    jobBytes_ = 0;
    return PlatformStatus::Ok();
}

PlatformStatus WindowsSpoolStream::Write(const void *data, size_t count, size_t *written) {
    *written = 0;
    // An empty write returns before a document is started, so it puts no blank job in the queue.
    if (count == 0) return PlatformStatus::Ok();
    if (data == nullptr) return PlatformStatus::Failed(PlatformError::InvalidArgument);
    if (job_ == 0) {
        const PlatformStatus started = StartDocument();
        if (!started.ok()) return started;
    }
    const BYTE *bytes = static_cast<const BYTE *>(data);
    PlatformStatus status = PlatformStatus::Ok();
    size_t taken = 0;
    while (taken < count) {
        DWORD n = 0;
        // WritePrinter takes a DWORD count, so larger data goes in pieces of at most 1 GiB: 2.5
        // GiB takes at least three calls.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(count - taken, 1u << 30));
        if (!::WritePrinter(printer_, const_cast<BYTE *>(bytes + taken), want, &n) || n == 0) {
            status = StatusFromLastError();
            failed_ = true;
            break;
        }
        taken += n;
    }
    // Bytes taken before a failure are counted and reported too.
    jobBytes_ += taken;
    *written = taken;
    return status;
}

PlatformStatus WindowsSpoolStream::Flush() {
    // Only StartDocument clears failed_, so a write error is reported here until a new document
    // begins.
    return failed_ ? PlatformStatus::Failed(PlatformError::DeviceGone) : PlatformStatus::Ok();
}

PlatformStatus WindowsSpoolStream::EndJob() {
    if (job_ == 0) return PlatformStatus::Ok();
    const DWORD job = job_;
    // Cleared before any return below, so whatever the outcome the next Write starts a new
    // document and the destructor does not end this one again.
    job_ = 0;
    // The bound grows with the job: 2000 bytes allow 5000 + 10 * 2000 = 25000 ms, counted from
    // before the document is ended.
    const uint64_t deadline = MonotonicMs() + kSpoolTimeoutMs + kSpoolTimeoutPerByteMs * jobBytes_;
    if (failed_) {
        // What reached the spooler of a failed job must not print as if it were whole.
        ::SetJobW(printer_, job, 0, nullptr, JOB_CONTROL_DELETE);
        ::EndPagePrinter(printer_);
        ::EndDocPrinter(printer_);
        return PlatformStatus::Failed(PlatformError::DeviceGone);
    }
    const bool ended = ::EndPagePrinter(printer_) && ::EndDocPrinter(printer_);
    if (!ended) return StatusFromLastError();
    // This verdict stands if the loop runs out of time; a failed job replaces it. Both then reach
    // the deletion below, while a printed job returns directly.
    PlatformStatus verdict = PlatformStatus::Failed(PlatformError::TimedOut);
    for (;;) {
        const JobState state = QueryJob(printer_, job);
        if (state == JobState::Printed) return PlatformStatus::Ok();
        if (state == JobState::Failed) {
            verdict = PlatformStatus::Failed(PlatformError::DeviceGone);
            break;
        }
        // Tested after the query, so the job's state is read at least once even if ending the
        // document used up the time.
        if (MonotonicMs() >= deadline) break;
        ::Sleep(kStatusPollMs);
    }
    ::SetJobW(printer_, job, 0, nullptr, JOB_CONTROL_DELETE);
    return verdict;
}

}  // namespace invoiceprint
