// A network printer's connection for the platform tests: a listener on loopback
// (LoopbackListener), the "tcp://127.0.0.1:PORT" stream the platform seam opened to it, and the
// printer's end of that connection, accepted. ok() says all three were had (failed() names the
// step that was not); a test asserts it before anything else. Every descriptor is closed when the
// fixture goes; the printer's end earlier when the test closes it, as a printer that is switched
// off does (set SO_LINGER {1, 0} on printer() first and the close resets the connection).
#ifndef INVOICEPRINT_TESTS_SUPPORT_LOOPBACKCONNECTION_H
#define INVOICEPRINT_TESTS_SUPPORT_LOOPBACKCONNECTION_H

#include <sys/socket.h>

#include <memory>
#include <string>

#include "platform/Env.h"
#include "platform/posix/PosixHandle.h"
#include "support/LoopbackListener.h"

namespace testsupport {

class LoopbackConnection {
public:
    LoopbackConnection() {
        int port = 0;
        listener_ = invoiceprint::UniqueFd(LoopbackListener(1, &port));
        if (!listener_.Valid()) {
            failed_ = "no loopback listener";
            return;
        }
        const invoiceprint::PlatformStatus opened =
            invoiceprint::Env::Default()->OpenStream("tcp://127.0.0.1:" + std::to_string(port), &stream_);
        if (!opened.ok() || stream_ == nullptr) {
            failed_ = "the seam did not open the stream";
            return;
        }
        // The connection is queued already: the accept returns at once.
        printer_ = invoiceprint::UniqueFd(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!printer_.Valid()) failed_ = "the printer accepted no connection";
    }

    bool ok() const { return failed_ == nullptr; }
    const char *failed() const { return failed_ == nullptr ? "" : failed_; }
    // The host's side, as the library holds it.
    invoiceprint::ByteStream &stream() const { return *stream_; }
    // The printer's side; -1 once closed.
    int printer() const { return printer_.Get(); }
    void ClosePrinter() { printer_.Reset(); }

private:
    invoiceprint::UniqueFd listener_;
    std::unique_ptr<invoiceprint::ByteStream> stream_;
    invoiceprint::UniqueFd printer_;
    const char *failed_ = nullptr;
};

}  // namespace testsupport

#endif  // INVOICEPRINT_TESTS_SUPPORT_LOOPBACKCONNECTION_H
