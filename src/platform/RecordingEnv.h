// An Env for unit tests. It records pauses and operator messages instead of sleeping and
// showing them, and passes every device and file call through to a wrapped Env (the POSIX one by
// default), logging each so a test can check the order of calls on a real pseudo-terminal or
// file. Faults can be injected at the seam: a refused serial call, a capped write, a failing
// flush, an exception or an allocation failure thrown from inside a call.
//
// Call names in calls(): "ProbeDevice", "OpenStream", "Stream.Write", "Stream.Flush",
// "OpenSerialPort", "Serial.Configure", "Serial.SetTimeouts", "Serial.Write", "Serial.Drain",
// "Serial.ClearReceiveBuffer", "Serial.ClearTransmitBuffer", "Serial.Close", "ReadWholeFile".
//
// The ports and streams it hands out refer back to it: it must outlive them.
#ifndef INVOICEPRINT_PLATFORM_RECORDINGENV_H
#define INVOICEPRINT_PLATFORM_RECORDINGENV_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Env.h"

namespace invoiceprint {

class RecordingEnv : public Env {
public:
    struct Message {
        std::string text;  // GBK, as the library passed it
        int icon;
    };

    // base is borrowed; null means Env::Default().
    explicit RecordingEnv(Env *base = nullptr);

    uint32_t OpenSerialPort(const std::string &path, std::unique_ptr<SerialPort> *port) override;
    bool ProbeDevice(const std::string &path) override;
    std::unique_ptr<ByteStream> OpenStream(const std::string &path) override;
    int ReadWholeFile(const std::string &path, char *buffer, size_t size) override;
    void Pause(uint32_t ms) override;
    void OperatorMessage(const char *gbkText, int icon) override;
    std::string ErrorText(uint32_t code) override;

    const std::vector<uint32_t> &pauses() const { return pauses_; }
    const std::vector<Message> &messages() const { return messages_; }
    const std::vector<std::string> &calls() const { return calls_; }
    // The calls named name, in order, counted.
    int CountCalls(const std::string &name) const;
    const SerialLineSettings &lastLineSettings() const { return lastLineSettings_; }
    const SerialTimeouts &lastTimeouts() const { return lastTimeouts_; }
    // Forgets pauses, messages and calls; injected faults stay.
    void ClearRecords();

    // From now on the named call (one of the names above) fails with code without reaching the
    // device; code 0 removes the fault. "ProbeDevice" and "OpenStream" fail as their results
    // allow (false, nullptr), "Stream.Flush" returns false.
    void InjectFault(const std::string &call, uint32_t code);
    // Every serial and stream write accepts at most maxBytes of each call; a very large value
    // removes the cap.
    void LimitWrites(uint32_t maxBytes) { writeLimit_ = maxBytes; }
    // From now on the named call (a name above, or "Pause" or "OperatorMessage") throws instead
    // of running: a std::runtime_error, or std::bad_alloc as when memory runs out. An empty name
    // removes it.
    enum class Thrown { RuntimeError, BadAlloc };
    void ThrowFrom(const std::string &call, Thrown what = Thrown::RuntimeError) {
        throwFrom_ = call;
        thrown_ = what;
    }

    // For the wrappers.
    void Record(const std::string &call) {
        calls_.push_back(call);
        ThrowIfAsked(call);
    }
    void ThrowIfAsked(const std::string &call) const;
    uint32_t FaultFor(const std::string &call) const;
    uint32_t writeLimit() const { return writeLimit_; }
    void RememberLineSettings(const SerialLineSettings &s) { lastLineSettings_ = s; }
    void RememberTimeouts(const SerialTimeouts &t) { lastTimeouts_ = t; }

private:
    Env *base_;
    std::vector<uint32_t> pauses_;
    std::vector<Message> messages_;
    std::vector<std::string> calls_;
    std::map<std::string, uint32_t> faults_;
    uint32_t writeLimit_ = UINT32_MAX;
    std::string throwFrom_;
    Thrown thrown_ = Thrown::RuntimeError;
    SerialLineSettings lastLineSettings_{};
    SerialTimeouts lastTimeouts_{};
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_RECORDINGENV_H
