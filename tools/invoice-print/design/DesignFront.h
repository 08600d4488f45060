// What stands between the network and the designer's HTTP handlers: one thread that accepts
// connections and reads every request whole, against a deadline and byte bounds, before any
// worker sees it. A worker never waits on a client, so connections that trickle their headers,
// sit idle or send endless chunks hold no worker, and the person holding the token is served at
// once; a stop ends the server within a second whatever the clients are doing.
//
// Each connection carries one request; the answer closes it.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNFRONT_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNFRONT_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace invoiceprint {

// httplib's server with its handling of one request opened to the front, which hands it a
// stream over the bytes it read.
class FrontedServer : public httplib::Server {
public:
    bool Serve(httplib::Stream &stream) {
        bool closed = true;
        return process_request(stream, true, closed, nullptr);
    }
};

struct FrontLimits {
    size_t headLimit = 16 * 1024;   // request line and headers
    size_t bodyLimit = 64 * 1024;   // the body, after chunked framing is taken off
    int requestMillis = 5000;       // from accepting a connection to its request's last byte
    int writeMillis = 10000;        // to write an answer to a client that reads slowly
    size_t pendingLimit = 256;      // connections still being read; the oldest gives way
    int workers = 2;
};

// Where one buffered request ends. Incomplete: more bytes are needed. Refused: status (400, 413,
// 431, 501) and a reason (UTF-8) to answer with at once. Complete: the request is length bytes.
struct RequestFraming {
    enum State { Incomplete, Complete, Refused } state = Incomplete;
    size_t length = 0;
    int status = 0;
    std::string reason;
    bool expectsContinue = false;  // the head is whole and asks "Expect: 100-continue"
};

// Frames the bytes received so far: a head ended by an empty line within headLimit; at most one
// Host header; a Content-Length of decimal digits only, or "Transfer-Encoding: chunked" (never
// both), whose body (the sum of its chunks) stays within bodyLimit. A body over the bound is
// refused as soon as its declared size shows it, before it is read.
RequestFraming FrameRequest(const std::string &bytes, const FrontLimits &limits);

class DesignFront {
public:
    // server answers the requests (its handlers and routing); it must outlive the front.
    // priority says whether a request's head carries the credentials: those are served first.
    DesignFront(FrontedServer &server, FrontLimits limits, std::function<bool(const std::string &head)> priority);
    ~DesignFront();
    DesignFront(const DesignFront &) = delete;
    DesignFront &operator=(const DesignFront &) = delete;

    // Listens on host (numeric, or "localhost" for 127.0.0.1) and port (0: a free one). false
    // with a reason when it cannot. port() is then the port listened on.
    bool Bind(const std::string &host, int port, std::string *error);
    int port() const { return port_; }

    // Serves until Stop; returns once every thread has ended.
    void Run();
    // From any thread (a signal-handling one): ends Run within a second.
    void Stop();

private:
    struct Job {
        int fd;
        std::string bytes;
        bool continued;  // the front already answered "100 Continue"
    };
    void ReadLoop();
    void WorkLoop();
    void Answer(const Job &job);

    FrontedServer &server_;
    FrontLimits limits_;
    std::function<bool(const std::string &)> priority_;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = -1;
    std::atomic<bool> stopping_{false};

    std::mutex mutex_;  // guards the two queues
    std::condition_variable ready_;
    std::deque<Job> first_;  // requests with credentials
    std::deque<Job> rest_;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNFRONT_H
