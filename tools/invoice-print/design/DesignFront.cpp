/*
 * Reads HTTP requests whole before any handler sees them, then hands each to a worker. One thread
 * runs ReadLoop, which polls the listening socket and every half-read connection and asks
 * FrameRequest after each read whether the bytes form a complete request. Complete ones become
 * jobs in one of two queues guarded by mutex_; the WorkLoop threads take them and let the server
 * answer through a BufferedStream. Bind must succeed before Run, and Run blocks until Stop sets
 * stopping_ and wakes both the poll and the workers.
 */
#include "design/DesignFront.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>

namespace invoiceprint {
namespace {

using Clock = std::chrono::steady_clock;

// Shared by the reader, which sends it, and BufferedStream, which compares against it; both must
// use the same bytes. As an array its sizeof counts the closing NUL, hence the "- 1" where it is
// sent.
constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 would be where char is signed.
std::string Lower(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Strips spaces and tabs only, the blanks HTTP allows around a header value; text of blanks alone
// gives an empty string.
std::string Trimmed(const std::string &text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

// The status and reason travel in the framing, and ReadLoop sends them as the answer before it
// closes the connection.
RequestFraming Refuse(int status, std::string reason) {
    RequestFraming framing;
    framing.state = RequestFraming::Refused;
    framing.status = status;
    framing.reason = std::move(reason);
    return framing;
}

// The end of a chunked body that starts at begin, or Incomplete / Refused.
RequestFraming FrameChunks(const std::string &bytes, size_t begin, const FrontLimits &limits) {
    // The walk starts over from the first chunk on each call, so no state is kept between reads.
    // Example with begin 0: "5\r\nhello\r\n0\r\n\r\n" gives size 5 and at 3, then at 10 after the
    // data and its line end; the size 0 line moves at to 13, where the empty line is found, and
    // the length is 15.
    size_t at = begin;
    size_t total = 0;
    for (;;) {
        const size_t lineEnd = bytes.find("\r\n", at);
        if (lineEnd == std::string::npos) {
            // A size line is a few hex digits and an extension at most; one that runs on is no size.
            if (bytes.size() - at > 1024) return Refuse(400, "malformed chunked body");
            // A default framing stands for Incomplete: the caller tries again when more bytes have
            // come.
            return {};
        }
        const std::string line = bytes.substr(at, lineEnd - at);
        const std::string digits = Trimmed(line.substr(0, line.find(';')));
        // At most 8 hex digits fit in 32 bits, so stoul below can neither throw nor overflow.
        if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return Refuse(400, "malformed chunked body");
        }
        const size_t size = std::stoul(digits, nullptr, 16);
        // total never exceeds bodyLimit, so the subtraction cannot wrap; written as total + size >
        // bodyLimit, the sum could overflow where size_t has 32 bits.
        if (size > limits.bodyLimit - total) return Refuse(413, "the request body is too large");
        total += size;
        at = lineEnd + 2;
        if (size == 0) {
            // Trailer lines, up to the empty line that ends the request.
            for (;;) {
                // Trailer lines are skipped unread, but they stay part of the request's length.
                const size_t end = bytes.find("\r\n", at);
                if (end == std::string::npos) {
                    if (bytes.size() - at > limits.headLimit) return Refuse(431, "the request head is too large");
                    return {};
                }
                if (end == at) {
                    RequestFraming framing;
                    framing.state = RequestFraming::Complete;
                    framing.length = end + 2;
                    return framing;
                }
                at = end + 2;
            }
        }
        // Waits for the data and the two bytes after it, so the compare below always has both to
        // look at.
        if (bytes.size() < at + size + 2) return {};
        if (bytes.compare(at + size, 2, "\r\n") != 0) return Refuse(400, "malformed chunked body");
        at += size + 2;
    }
}

}  // namespace

// Works from the bytes alone and may be called again as they grow. Refusals come as soon as the
// head shows them, before the body is waited for. Example: "POST / HTTP/1.1\r\nContent-Length:
// 5\r\n\r\n" has headEnd 34, so the body starts at 38 and the request is complete at 43 bytes.
RequestFraming FrameRequest(const std::string &bytes, const FrontLimits &limits) {
    const size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        if (bytes.size() > limits.headLimit) return Refuse(431, "the request head is too large");
        return {};
    }
    if (headEnd + 4 > limits.headLimit) return Refuse(431, "the request head is too large");
    int hosts = 0;
    bool expectsContinue = false;
    bool chunked = false;
    bool hasLength = false;
    size_t length = 0;
    size_t at = bytes.find("\r\n") + 2;  // after the request line
    // The last header line ends at headEnd, so at becomes headEnd + 2 after it and the loop stops
    // before the empty line.
    while (at < headEnd + 2) {
        const size_t end = bytes.find("\r\n", at);
        const std::string line = bytes.substr(at, end - at);
        at = end + 2;
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) return Refuse(400, "malformed request");
        const std::string name = Lower(line.substr(0, colon));
        const std::string value = Trimmed(line.substr(colon + 1));
        if (name == "host") {
            ++hosts;
        } else if (name == "content-length") {
            // Digits only: no sign, no blank inside, no second value; 7 digits already exceed the bound.
            if (value.empty() || value.size() > 7 || value.find_first_not_of("0123456789") != std::string::npos ||
                (hasLength && std::stoul(value) != length)) {
                return Refuse(400, "malformed Content-Length");
            }
            // A repeated Content-Length passes only if it has the same value, so the body has one
            // possible end.
            hasLength = true;
            length = std::stoul(value);
        } else if (name == "expect") {
            expectsContinue = Lower(value) == "100-continue";
        } else if (name == "transfer-encoding") {
            if (Lower(value) != "chunked") return Refuse(501, "only the chunked transfer coding is understood");
            chunked = true;
        }
    }
    if (hosts > 1) return Refuse(400, "the request has more than one Host header");
    // With both present, two readers could disagree on where the body ends; here the request is
    // refused instead of picking one.
    if (chunked && hasLength) return Refuse(400, "a request has a Content-Length or chunks, not both");
    const size_t bodyStart = headEnd + 4;
    // Incomplete, but remembers whether the client waits for "100 Continue". It replaces the plain
    // Incomplete of FrameChunks, which knows nothing of the headers.
    RequestFraming waiting;
    waiting.expectsContinue = expectsContinue;
    if (chunked) {
        RequestFraming framing = FrameChunks(bytes, bodyStart, limits);
        if (framing.state == RequestFraming::Incomplete) return waiting;
        return framing;
    }
    if (length > limits.bodyLimit) return Refuse(413, "the request body is too large");
    if (bytes.size() < bodyStart + length) return waiting;
    RequestFraming framing;
    framing.state = RequestFraming::Complete;
    framing.length = bodyStart + length;
    return framing;
}

namespace {

// Owns a descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    // Swapping hands the old descriptor to other, whose destructor closes it.
    Fd &operator=(Fd &&other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    // Gives up ownership: the caller must close the descriptor from here on.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Writes all of bytes to a non-blocking socket before the deadline; false when it cannot or the
// server is stopping.
bool WriteAll(int fd, const char *data, size_t size, Clock::time_point deadline, const std::atomic<bool> *stop) {
    size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL makes a closed peer an error return; without it SIGPIPE could end the
        // process.
        const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || (stop != nullptr && *stop)) return false;
        pollfd wait = {fd, POLLOUT, 0};
        // Waits in slices of at most 100 ms, so a set stop flag is noticed soon even when the
        // deadline is far off.
        if (::poll(&wait, 1, static_cast<int>(std::min<long long>(left, 100))) < 0 && errno != EINTR) return false;
    }
    return true;
}

// For a family other than IPv4 or IPv6 the text is empty and *port is left as it was, so callers
// set it beforehand.
std::string AddressText(const sockaddr_storage &address, int *port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        *port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        *port = ntohs(v6->sin6_port);
    }
    return text;
}

// httplib reads the request from the bytes the front gathered and writes its answer to the
// socket, each write bounded by the deadline.
class BufferedStream : public httplib::Stream {
public:
    BufferedStream(int fd, const std::string &bytes, bool continued, Clock::time_point deadline,
                   const std::atomic<bool> *stop)
        : fd_(fd), bytes_(bytes), continued_(continued), deadline_(deadline), stop_(stop) {}
    bool is_readable() const override { return true; }
    bool is_writable() const override { return !failed_; }
    ssize_t read(char *ptr, size_t size) override {
        // At the end of the bytes n is 0, which tells the caller that the stream has ended.
        const size_t n = std::min(size, bytes_.size() - at_);
        std::memcpy(ptr, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char *ptr, size_t size) override {
        // The front sent "100 Continue" while the body was still to come; httplib, reading
        // the whole request at once, would send it a second time.
        if (continued_ && std::string(ptr, size) == kContinue) {
            continued_ = false;
            return static_cast<ssize_t>(size);
        }
        if (failed_ || !WriteAll(fd_, ptr, size, deadline_, stop_)) {
            // A failure sticks: part of the answer may be out already, so later writes must not
            // continue after the gap.
            failed_ = true;
            return -1;
        }
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        port = 0;
        ip = ::getpeername(fd_, reinterpret_cast<sockaddr *>(&address), &size) == 0 ? AddressText(address, &port) : "";
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        port = 0;
        ip = ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &size) == 0 ? AddressText(address, &port) : "";
    }
    socket_t socket() const override { return fd_; }

private:
    int fd_;
    // A reference, not a copy: the job's bytes must outlive the stream.
    const std::string &bytes_;
    bool continued_;
    size_t at_ = 0;
    Clock::time_point deadline_;
    const std::atomic<bool> *stop_;
    bool failed_ = false;
};

const char *StatusText(int status) {
    switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    }
    return "Error";
}

// The front's own refusals, before any handler: short, so they fit the socket's buffer.
void AnswerAtOnce(int fd, int status, const std::string &reason) {
    // The reason goes into the JSON unescaped, so it must hold no quotes, backslashes or control
    // characters. ReadLoop passes fixed texts.
    const std::string body = "{\"reason\":\"" + reason + "\"}";
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
                               "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" +
                               body;
    // ReadLoop calls this on its own thread, so a client that does not read may hold up the others
    // for 200 ms at most.
    WriteAll(fd, answer.data(), answer.size(), Clock::now() + std::chrono::milliseconds(200), nullptr);
}


}  // namespace

DesignFront::DesignFront(FrontedServer &server, FrontLimits limits, std::function<bool(const std::string &)> priority)
    : server_(server), limits_(limits), priority_(std::move(priority)) {
    int pipe[2];
    // Stop writes to this pipe to end the poll in ReadLoop. Both ends are non-blocking, so a full
    // pipe cannot hang Stop. If the pipe cannot be made, Bind reports failure.
    if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = pipe[0];
        wakeWrite_ = pipe[1];
    }
}

DesignFront::~DesignFront() {
    for (int fd : {listenFd_, wakeRead_, wakeWrite_}) {
        if (fd >= 0) ::close(fd);
    }
    // Jobs still queued at the stop were never answered; they own their descriptors, which are
    // closed here. Run must have returned by now, since its threads use these members.
    for (const Job &job : first_) ::close(job.fd);
    for (const Job &job : rest_) ::close(job.fd);
}

bool DesignFront::Bind(const std::string &host, int port, std::string *error) {
    // AI_NUMERICHOST forbids name lookups, so "localhost" has to be turned into an address by
    // hand.
    const std::string numeric = host == "localhost" ? "127.0.0.1" : host;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (wakeRead_ < 0 || ::getaddrinfo(numeric.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
        *error = "not an address of this machine";
        return false;
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, ::freeaddrinfo);
    Fd fd(::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol));
    const int on = 1;
    if (fd.get() < 0 || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        (found->ai_family == AF_INET6 && ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) ||
        ::bind(fd.get(), found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd.get(), 128) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    // With port 0 the system picks a free port; asking the bound socket is how port_ learns the
    // real one.
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr *>(&bound), &size) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    AddressText(bound, &port_);
    // Stored only once everything has succeeded; on the earlier returns fd closes the socket
    // itself.
    listenFd_ = fd.release();
    return true;
}

void DesignFront::Stop() {
    // Set before the wake-ups, so whoever wakes finds it true.
    stopping_ = true;
    const char byte = 0;
    if (wakeWrite_ >= 0) (void)!::write(wakeWrite_, &byte, 1);
    // A worker holds the mutex from testing the condition until it sleeps. Taking it here keeps
    // the notice from falling between the two, where it would be lost and the join in Run would
    // hang. A second call does no harm.
    std::lock_guard<std::mutex> lock(mutex_);
    ready_.notify_all();
}

void DesignFront::Run() {
    std::vector<std::thread> workers;
    for (int i = 0; i < std::max(limits_.workers, 1); ++i) workers.emplace_back([this] { WorkLoop(); });
    ReadLoop();
    // ReadLoop also ends when poll fails, without anyone having called Stop; the workers must be
    // told before they are joined.
    Stop();
    for (std::thread &worker : workers) worker.join();
}

void DesignFront::ReadLoop() {
    struct Connection {
        Fd fd;
        std::string bytes;
        Clock::time_point deadline;
        bool continued = false;
    };
    // Every connection gets the same time span, so the order of arrival is also the order of
    // deadlines.
    std::list<Connection> pending;  // oldest first
    std::vector<pollfd> polled;
    while (!stopping_) {
        const Clock::time_point now = Clock::now();
        // A request not read whole in time is answered 408 and closed: a trickling client
        // keeps a few bytes of memory here and no thread anywhere.
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->deadline > now) {
                ++it;
                continue;
            }
            // A connection that never sent a byte is closed without an answer.
            if (!it->bytes.empty()) AnswerAtOnce(it->fd.get(), 408, "the request was not sent in time");
            it = pending.erase(it);
        }
        // Slot 0 is the wake pipe and slot 1 the listening socket; connections follow from slot 2
        // in the order of pending.
        polled.assign({{wakeRead_, POLLIN, 0}, {listenFd_, POLLIN, 0}});
        for (const Connection &connection : pending) polled.push_back({connection.fd.get(), POLLIN, 0});
        // Woken at least every 100 ms, so deadlines are kept to that.
        if (::poll(polled.data(), polled.size(), 100) < 0 && errno != EINTR) break;
        if (stopping_) break;
        if (polled[1].revents & POLLIN) {
            // Takes all waiting connections; the non-blocking accept4 fails once none is left.
            for (;;) {
                Fd fd(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
                if (fd.get() < 0) break;
                const int on = 1;
                ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                // A flood of connections pushes out the oldest, which had the longest to speak.
                if (pending.size() >= limits_.pendingLimit) pending.pop_front();
                pending.push_back({std::move(fd), std::string(),
                                   Clock::now() + std::chrono::milliseconds(limits_.requestMillis)});
            }
        }
        // index moves on with each step, also after an erase, to stay in line with the polled
        // snapshot. If pop_front has shifted the list, the descriptors differ and the connections
        // are skipped; poll reports their data again in the next round.
        size_t index = 2;
        for (auto it = pending.begin(); it != pending.end(); ++index) {
            // Connections accepted in this round were not polled yet.
            if (index >= polled.size() || polled[index].fd != it->fd.get() ||
                !(polled[index].revents & (POLLIN | POLLHUP | POLLERR))) {
                ++it;
                continue;
            }
            char buffer[16384];
            // One read per connection and round, so a fast sender cannot keep the others waiting.
            const ssize_t n = ::recv(it->fd.get(), buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                ++it;
                continue;
            }
            // The peer closed or failed before its request was whole, so there is nobody to
            // answer.
            if (n <= 0) {
                it = pending.erase(it);
                continue;
            }
            it->bytes.append(buffer, static_cast<size_t>(n));
            const RequestFraming framing = FrameRequest(it->bytes, limits_);
            if (framing.state == RequestFraming::Incomplete) {
                // A client that waits to be told to send its body is told at once.
                if (framing.expectsContinue && !it->continued) {
                    it->continued = true;
                    WriteAll(it->fd.get(), kContinue, sizeof kContinue - 1, Clock::now() + std::chrono::milliseconds(200),
                             nullptr);
                }
                ++it;
                continue;
            }
            if (framing.state == RequestFraming::Refused) {
                AnswerAtOnce(it->fd.get(), framing.status, framing.reason);
            } else {
                it->bytes.resize(framing.length);  // one request a connection: what follows is dropped
                // release() passes the descriptor to the job; otherwise the erase below would
                // close it under the worker.
                Job job{it->fd.release(), std::move(it->bytes), it->continued};
                std::lock_guard<std::mutex> lock(mutex_);
                // Copied out before the job is moved into a queue. priority_ sees only the request
                // line and headers, and runs with the mutex held, so it should be quick and must
                // not call Stop.
                const std::string head = job.bytes.substr(0, job.bytes.find("\r\n\r\n"));
                (priority_ && priority_(head) ? first_ : rest_).push_back(std::move(job));
                ready_.notify_one();
            }
            it = pending.erase(it);
        }
    }
}

void DesignFront::WorkLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !first_.empty() || !rest_.empty(); });
            // Tested before the queues, so a stop leaves waiting jobs to the destructor and does
            // not work them off.
            if (stopping_) return;
            // rest_ is served only while first_ is empty. The lock ends with this block, so other
            // workers can take jobs while this one answers.
            std::deque<Job> &queue = first_.empty() ? rest_ : first_;
            job = std::move(queue.front());
            queue.pop_front();
        }
        Answer(job);
        ::close(job.fd);
    }
}

void DesignFront::Answer(const Job &job) {
    // The time to write starts when a worker takes the job, so waiting in the queue does not use
    // it up. Passing stopping_ lets a stop break off an answer that a slow client is holding up.
    BufferedStream stream(job.fd, job.bytes, job.continued, Clock::now() + std::chrono::milliseconds(limits_.writeMillis),
                          &stopping_);
    server_.Serve(stream);
    ::shutdown(job.fd, SHUT_WR);
}

}  // namespace invoiceprint
