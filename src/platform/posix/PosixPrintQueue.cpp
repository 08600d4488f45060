#include "platform/posix/PosixPrintQueue.h"

#include "platform/CupsAddress.h"

#ifdef INVOICEPRINT_HAVE_CUPS
#include <cups/cups.h>
#include <dlfcn.h>
#include <sys/socket.h>

#include <time.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "platform/posix/PosixDevice.h"
#endif

namespace invoiceprint {

#ifndef INVOICEPRINT_HAVE_CUPS

PlatformStatus CheckCupsQueue(const std::string &path, std::string *reason) {
    (void)path;
    *reason = "this library was built without CUPS support, so it cannot print to a print queue";
    return PlatformStatus::Failed(PlatformError::InvalidArgument);
}

PlatformStatus OpenCupsQueue(const std::string &path, std::string *reason, std::unique_ptr<ByteStream> *stream) {
    (void)stream;
    return CheckCupsQueue(path, reason);
}

#else

namespace {

// libcups is loaded when a queue is first used, not linked: the library needs nothing beyond the
// C and C++ run-times, so a till that never prints to a queue installs nothing more for it.
#define IP_CUPS_FUNCTIONS(X) X(cupsSetPasswordCB2) X(httpConnect2) X(httpClose) X(httpSetTimeout) X(httpAssembleURIf) X(cupsServer) X(ippPort) X(cupsUser) X(cupsLastError) X(cupsLastErrorString) X(ippNewRequest) X(ippAddString) X(ippAddStrings) X(ippAddInteger) X(cupsDoRequest) X(ippDelete) X(ippFindAttribute) X(ippGetString) X(ippGetInteger) X(ippGetCount) X(ippGetBoolean) X(cupsStartDocument) X(cupsWriteRequestData) X(cupsFinishDocument) X(cupsCancelJob2)

struct CupsApi {
#define IP_CUPS_POINTER(name) decltype(&::name) name = nullptr;
    IP_CUPS_FUNCTIONS(IP_CUPS_POINTER)
#undef IP_CUPS_POINTER
};

constexpr char kCupsLibrary[] = "libcups.so.2";

// Loaded once and kept for the life of the process (its per-thread state outlives any one job);
// null when the library or one of its functions is missing.
const CupsApi *LoadCups() {
    void *handle = ::dlopen(kCupsLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static CupsApi api;
    bool complete = true;
#define IP_CUPS_LOOKUP(name) \
    api.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
    complete = complete && api.name != nullptr;
    IP_CUPS_FUNCTIONS(IP_CUPS_LOOKUP)
#undef IP_CUPS_LOOKUP
    return complete ? &api : nullptr;
}

const CupsApi *TheCups() {
    static const CupsApi *const api = LoadCups();
    return api;
}

// Only reached after TheCups() answered, at the entry points below.
const CupsApi &Cups() { return *TheCups(); }

bool CupsAvailable(std::string *reason) {
    if (TheCups() != nullptr) return true;
    *reason = std::string("printing to a print queue needs the CUPS client library ") + kCupsLibrary +
              ", which is not installed (Debian's package libcups2)";
    return false;
}

}  // namespace

namespace {

constexpr int kConnectMs = 5000;
constexpr double kAnswerSeconds = 5.0;
// A job may wait in the queue while the printer prints other tills' jobs; once it prints, it
// may take as long as the printer behind the queue needs for it at a slow serial line's pace,
// and then some.
constexpr uint64_t kQueuedMs = 300000;
constexpr uint64_t kCompletionBaseMs = 30000;
constexpr uint64_t kCompletionPerByteMs = 10;
constexpr uint32_t kPollFirstMs = 20;
constexpr uint32_t kPollLongestMs = 250;
constexpr char kCommandJobTitle[] = "invoiceprint printer command";

struct HttpCloser {
    void operator()(http_t *http) const {
        if (http != nullptr) Cups().httpClose(http);
    }
};
using Http = std::unique_ptr<http_t, HttpCloser>;

struct IppDeleter {
    void operator()(ipp_t *ipp) const {
        if (ipp != nullptr) Cups().ippDelete(ipp);
    }
};
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

// libcups would otherwise ask for a password on the terminal when a queue wants one, and a till
// must never sit at a prompt nobody sees. It keeps the callback per thread, so this changes
// nothing for the host's other threads; the default is put back afterwards.
const char *NoPassword(const char *, http_t *, const char *, const char *, void *) { return nullptr; }

class NoPasswordPrompt {
public:
    NoPasswordPrompt() { Cups().cupsSetPasswordCB2(NoPassword, nullptr); }
    ~NoPasswordPrompt() { Cups().cupsSetPasswordCB2(nullptr, nullptr); }
    NoPasswordPrompt(const NoPasswordPrompt &) = delete;
    NoPasswordPrompt &operator=(const NoPasswordPrompt &) = delete;
};

// An answer that does not come within the bound ends the request instead of waiting for it.
int GiveUp(http_t *, void *) { return 0; }

void SleepMs(uint32_t ms) {
    timespec span{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&span, &span) != 0 && errno == EINTR) {
    }
}

std::string ServerName(const CupsAddress &address) {
    if (address.defaultServer) return Cups().cupsServer();
    const bool ipv6 = address.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

PlatformStatus Connect(const CupsAddress &address, Http *http, std::string *reason) {
    const std::string host = address.defaultServer ? Cups().cupsServer() : address.host;
    const int port = address.defaultServer ? Cups().ippPort() : address.port;
    errno = 0;
    http_t *connection = Cups().httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                                      kConnectMs, nullptr);
    if (connection == nullptr) {
        const int error = errno;
        *reason = "the print server " + ServerName(address) + " cannot be reached";
        // libcups leaves errno as its last socket call left it, which is the connect's own answer
        // only for these; anything else would name a fault that did not happen.
        if (error == ECONNREFUSED || error == ETIMEDOUT || error == ENOENT || error == EHOSTUNREACH ||
            error == ENETUNREACH)
            *reason += std::string(" (") + ::strerrordesc_np(error) + ")";
        return PlatformStatus::Failed(error == ETIMEDOUT ? PlatformError::TimedOut : PlatformError::DeviceGone,
                                      static_cast<uint32_t>(error));
    }
    Cups().httpSetTimeout(connection, kAnswerSeconds, GiveUp, nullptr);
    http->reset(connection);
    return PlatformStatus::Ok();
}

std::string PrinterUri(const CupsAddress &address) {
    char uri[HTTP_MAX_URI];
    Cups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", kIppPort, "/printers/%s",
                     address.queue.c_str());
    return uri;
}

std::string QueueName(const CupsAddress &address) {
    return "the print queue \"" + address.queue + "\" on " + ServerName(address);
}

// The server's refusal of a request in words, and the seam's code for it.
PlatformStatus Refusal(const CupsAddress &address, const std::string &what, std::string *reason) {
    const ipp_status_t status = Cups().cupsLastError();
    const char *words = Cups().cupsLastErrorString();
    const std::string said = words != nullptr && *words != '\0' ? std::string(": ") + words : std::string();
    switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
        *reason = QueueName(address) + " does not exist" + said;
        return PlatformStatus::Failed(PlatformError::NotFound);
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
        *reason = QueueName(address) + " refused " + what + ": not authorised" + said;
        return PlatformStatus::Failed(PlatformError::Other);
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        *reason = QueueName(address) + " is rejecting jobs" + said;
        return PlatformStatus::Failed(PlatformError::Busy);
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_INTERNAL:
        *reason = "the print server " + ServerName(address) + " did not answer " + what + said;
        return PlatformStatus::Failed(PlatformError::DeviceGone);
    default:
        *reason = QueueName(address) + " refused " + what + said;
        return PlatformStatus::Failed(PlatformError::Other);
    }
}

const char *TextOf(ipp_t *answer, const char *name) {
    ipp_attribute_t *attribute = Cups().ippFindAttribute(answer, name, IPP_TAG_ZERO);
    const char *text = attribute != nullptr ? Cups().ippGetString(attribute, 0, nullptr) : nullptr;
    return text != nullptr ? text : "";
}

int IntegerOf(ipp_t *answer, const char *name, int absent) {
    ipp_attribute_t *attribute = Cups().ippFindAttribute(answer, name, IPP_TAG_ZERO);
    return attribute != nullptr ? Cups().ippGetInteger(attribute, 0) : absent;
}

// The reasons of a queue or job that say more than "none", joined.
std::string ReasonsOf(ipp_t *answer, const char *name) {
    ipp_attribute_t *attribute = Cups().ippFindAttribute(answer, name, IPP_TAG_KEYWORD);
    std::string joined;
    for (int i = 0; attribute != nullptr && i < Cups().ippGetCount(attribute); ++i) {
        const char *keyword = Cups().ippGetString(attribute, i, nullptr);
        if (keyword == nullptr || std::strcmp(keyword, "none") == 0) continue;
        if (!joined.empty()) joined += ", ";
        joined += keyword;
    }
    return joined;
}

std::string Detail(const std::string &message, const std::string &reasons) {
    std::string detail = message;
    if (!reasons.empty()) detail += (detail.empty() ? "" : "; ") + reasons;
    return detail.empty() ? std::string() : " (" + detail + ")";
}

ipp_t *NewRequest(ipp_op_t operation, const CupsAddress &address) {
    ipp_t *request = Cups().ippNewRequest(operation);
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(address).c_str());
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, Cups().cupsUser());
    return request;
}

// The queue's state: whether it exists, is stopped, or rejects jobs.
PlatformStatus CheckQueueOn(http_t *http, const CupsAddress &address, std::string *reason) {
    ipp_t *request = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, address);
    static const char *const kWanted[] = {"printer-state", "printer-is-accepting-jobs", "printer-state-message",
                                          "printer-state-reasons"};
    Cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(sizeof kWanted / sizeof kWanted[0]), nullptr, kWanted);
    Ipp answer(Cups().cupsDoRequest(http, request, "/"));
    if (answer == nullptr || Cups().cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        return Refusal(address, "the question for its state", reason);
    }
    const std::string detail = Detail(TextOf(answer.get(), "printer-state-message"),
                                      ReasonsOf(answer.get(), "printer-state-reasons"));
    if (IntegerOf(answer.get(), "printer-state", IPP_PSTATE_IDLE) == IPP_PSTATE_STOPPED) {
        *reason = QueueName(address) + " is stopped" + detail;
        return PlatformStatus::Failed(PlatformError::Busy);
    }
    ipp_attribute_t *accepting = Cups().ippFindAttribute(answer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    if (accepting != nullptr && !Cups().ippGetBoolean(accepting, 0)) {
        *reason = QueueName(address) + " is rejecting jobs" + detail;
        return PlatformStatus::Failed(PlatformError::Busy);
    }
    return PlatformStatus::Ok();
}

class PosixCupsQueue : public ByteStream {
public:
    explicit PosixCupsQueue(CupsAddress address) : address_(std::move(address)) {}
    ~PosixCupsQueue() override {
        if (jobId_ != 0) Withdraw();
    }

    PlatformStatus Write(const void *data, size_t count, size_t *written) override {
        *written = 0;
        if (count == 0) return PlatformStatus::Ok();
        if (jobId_ == 0) {
            const auto *bytes = static_cast<const char *>(data);
            pending_.insert(pending_.end(), bytes, bytes + count);
            *written = count;
            return PlatformStatus::Ok();
        }
        if (failed_) return PlatformStatus::Failed(PlatformError::DeviceGone);
        if (Cups().cupsWriteRequestData(http_.get(), static_cast<const char *>(data), count) != HTTP_STATUS_CONTINUE) {
            failed_ = true;
            reason_ = "the print server " + ServerName(address_) + " stopped taking the job";
            return PlatformStatus::Failed(PlatformError::DeviceGone);
        }
        jobBytes_ += count;
        *written = count;
        return PlatformStatus::Ok();
    }

    // Inside a job the server has what was written; outside one, what waits is sent as a job of
    // its own and the flush is its result.
    PlatformStatus Flush() override {
        if (jobId_ != 0) return failed_ ? PlatformStatus::Failed(PlatformError::DeviceGone) : PlatformStatus::Ok();
        if (pending_.empty()) return PlatformStatus::Ok();
        std::vector<char> bytes;
        bytes.swap(pending_);
        const PlatformStatus begun = BeginJob(kCommandJobTitle);
        if (!begun.ok()) return begun;
        // A write the server refuses marks the job failed, and its end says so.
        size_t written = 0;
        Write(bytes.data(), bytes.size(), &written);
        return EndJob();
    }

    PlatformStatus BeginJob(const std::string &title) override {
        if (jobId_ != 0) Withdraw();
        NoPasswordPrompt noPrompt;
        reason_.clear();
        failed_ = false;
        jobBytes_ = 0;
        PlatformStatus status = Connect(address_, &http_, &reason_);
        if (!status.ok()) return status;
        status = CheckQueueOn(http_.get(), address_, &reason_);
        if (!status.ok()) return status;
        // The job is made on this connection's server by name; libcups's own helper looks the
        // queue up again through the machine's default server, which need not be this one.
        ipp_t *request = NewRequest(IPP_OP_CREATE_JOB, address_);
        Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
        Ipp answer(Cups().cupsDoRequest(http_.get(), request, ("/printers/" + address_.queue).c_str()));
        const int id = answer != nullptr && Cups().cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE
                           ? IntegerOf(answer.get(), "job-id", 0)
                           : 0;
        if (id == 0) return Refusal(address_, "the job", &reason_);
        jobId_ = id;
        if (Cups().cupsStartDocument(http_.get(), address_.queue.c_str(), jobId_, title.c_str(), CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            status = Refusal(address_, "the job's document", &reason_);
            Withdraw();
            return status;
        }
        // Bytes written before the job began (the host's own commands) go first, in order.
        if (!pending_.empty()) {
            std::vector<char> bytes;
            bytes.swap(pending_);
            size_t written = 0;
            if (!Write(bytes.data(), bytes.size(), &written).ok()) return Failed();
        }
        return PlatformStatus::Ok();
    }

    // What was sent of the job is the printer's, as it would be on a line; a job whose upload
    // broke off is withdrawn instead, since half a document never prints.
    PlatformStatus EndJob() override {
        if (jobId_ == 0) return pending_.empty() ? PlatformStatus::Ok() : Flush();
        NoPasswordPrompt noPrompt;
        if (failed_) {
            WithdrawKeepingReason();
            return PlatformStatus::Failed(PlatformError::DeviceGone);
        }
        if (Cups().cupsFinishDocument(http_.get(), address_.queue.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            const PlatformStatus refused = Refusal(address_, "the job", &reason_);
            WithdrawKeepingReason();
            return refused;
        }
        const PlatformStatus completed = AwaitCompletion();
        if (!completed.ok() && jobId_ != 0) WithdrawKeepingReason();
        jobId_ = 0;
        http_.reset();
        return completed;
    }

    std::string FailureText() const override { return reason_; }
    bool ConfirmsJobs() const override { return true; }

private:
    PlatformStatus Failed() {
        failed_ = true;
        return PlatformStatus::Failed(PlatformError::DeviceGone);
    }

    // Polls the job until the server reports an end: completed is success, aborted, cancelled or
    // stopped a failure with the server's words, and so is a queue that stops with the job
    // still waiting, or the bound passing.
    PlatformStatus AwaitCompletion() {
        const uint64_t printing = kCompletionBaseMs + kCompletionPerByteMs * jobBytes_;
        uint64_t deadline = MonotonicMs() + kQueuedMs;
        bool started = false;
        uint32_t pause = kPollFirstMs;
        for (;;) {
            ipp_t *request = NewRequest(IPP_OP_GET_JOB_ATTRIBUTES, address_);
            Cups().ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId_);
            static const char *const kWanted[] = {"job-state", "job-state-reasons", "job-printer-state-message"};
            Cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                          static_cast<int>(sizeof kWanted / sizeof kWanted[0]), nullptr, kWanted);
            Ipp answer(Cups().cupsDoRequest(http_.get(), request, "/"));
            if (answer == nullptr || Cups().cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
                return Refusal(address_, "the question for the job's state", &reason_);
            }
            const int state = IntegerOf(answer.get(), "job-state", IPP_JSTATE_PENDING);
            const std::string detail = Detail(TextOf(answer.get(), "job-printer-state-message"),
                                              ReasonsOf(answer.get(), "job-state-reasons"));
            const std::string job = "job " + std::to_string(jobId_) + " of " + QueueName(address_);
            switch (state) {
            case IPP_JSTATE_COMPLETED: return PlatformStatus::Ok();
            case IPP_JSTATE_ABORTED:
                jobId_ = 0;
                reason_ = job + " was aborted" + detail;
                return PlatformStatus::Failed(PlatformError::DeviceGone);
            case IPP_JSTATE_CANCELED:
                jobId_ = 0;
                reason_ = job + " was cancelled" + detail;
                return PlatformStatus::Failed(PlatformError::Other);
            case IPP_JSTATE_STOPPED:
                reason_ = job + " was stopped" + detail;
                return PlatformStatus::Failed(PlatformError::Busy);
            default: break;
            }
            if (state == IPP_JSTATE_PROCESSING && !started) {
                started = true;
                deadline = MonotonicMs() + printing;
            }
            if (state != IPP_JSTATE_PROCESSING) {
                // A queue stopped by its printer's failure keeps the job waiting for ever.
                std::string queueReason;
                if (!CheckQueueOn(http_.get(), address_, &queueReason).ok()) {
                    reason_ = job + " cannot print: " + queueReason;
                    return PlatformStatus::Failed(PlatformError::Busy);
                }
            }
            if (MonotonicMs() >= deadline) {
                reason_ = job + " was not completed in time" + detail + "; it has been withdrawn";
                return PlatformStatus::Failed(PlatformError::TimedOut);
            }
            SleepMs(pause);
            if (pause < kPollLongestMs) pause *= 2;
        }
    }

    void WithdrawKeepingReason() {
        const std::string kept = reason_;
        Withdraw();
        reason_ = kept;
    }

    // Takes the job back from the queue: the upload is broken off (a job without its whole
    // document never prints) and the job is cancelled on a connection of its own.
    void Withdraw() {
        const int id = jobId_;
        jobId_ = 0;
        http_.reset();
        Http http;
        std::string ignored;
        if (id != 0 && Connect(address_, &http, &ignored).ok()) {
            Cups().cupsCancelJob2(http.get(), address_.queue.c_str(), id, 0);
        }
    }

    CupsAddress address_;
    Http http_;
    int jobId_ = 0;
    bool failed_ = false;
    uint64_t jobBytes_ = 0;
    std::vector<char> pending_;
    std::string reason_;
};

}  // namespace

PlatformStatus CheckCupsQueue(const std::string &path, std::string *reason) {
    if (!CupsAvailable(reason)) return PlatformStatus::Failed(PlatformError::NotFound);
    CupsAddress address;
    if (!ParseCupsAddress(path, &address)) {
        *reason = path + " is not a print queue's address: write cups://QUEUE or cups://HOST[:PORT]/QUEUE";
        return PlatformStatus::Failed(PlatformError::InvalidArgument);
    }
    NoPasswordPrompt noPrompt;
    Http http;
    const PlatformStatus status = Connect(address, &http, reason);
    if (!status.ok()) return status;
    return CheckQueueOn(http.get(), address, reason);
}

PlatformStatus OpenCupsQueue(const std::string &path, std::string *reason, std::unique_ptr<ByteStream> *stream) {
    const PlatformStatus status = CheckCupsQueue(path, reason);
    if (!status.ok()) return status;
    CupsAddress address;
    ParseCupsAddress(path, &address);
    stream->reset(new (std::nothrow) PosixCupsQueue(std::move(address)));
    return *stream ? PlatformStatus::Ok() : PlatformStatus::Failed(PlatformError::Other, ENOMEM);
}

#endif  // INVOICEPRINT_HAVE_CUPS

}  // namespace invoiceprint
