// STUB: replaced by the platform work.
#include "platform/Env.h"

namespace invoiceprint {
namespace {
// Touches no device: opening a port returns a non-zero code and leaves the caller's pointer as it
// was.
class StubEnv : public Env {
public:
    uint32_t OpenSerialPort(const std::string &, std::unique_ptr<SerialPort> *) override { return 2; }
    bool ProbeDevice(const std::string &) override { return false; }
    std::unique_ptr<ByteStream> OpenStream(const std::string &) override { return nullptr; }
    int ReadWholeFile(const std::string &, char *, size_t) override { return 0; }
    void Pause(uint32_t) override {}
    void OperatorMessage(const char *, int) override {}
    std::string ErrorText(uint32_t) override { return {}; }
};
}  // namespace
// Built on the first call and kept in static storage, so callers borrow the pointer and must not
// delete it.
Env *Env::Default() {
    static StubEnv env;
    return &env;
}
bool MapDeviceName(const std::string &, std::string *) { return false; }
}  // namespace invoiceprint
