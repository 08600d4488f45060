// An Env for unit tests. It records pauses, operator messages and progress reports instead of
// sleeping, showing and reporting them, and passes every device and file call through to a
// wrapped Env (the default one unless told otherwise), logging each so a test can check the order
// of calls on a real pseudo-terminal or file. Faults can be injected at the seam: a refused serial call, a capped
// write, a failing flush, an exception or an allocation failure thrown from inside a call.
//
// Call names in calls(), as CallName gives them: "ProbeDevice", "OpenStream", "Stream.Write",
// "Stream.Flush", "OpenSerialPort", "Serial.Configure", "Serial.SetTimeouts", "Serial.Write",
// "Serial.Drain", "Serial.ClearReceiveBuffer", "Serial.ClearTransmitBuffer", "Serial.Close",
// "ReadWholeFile".
//
// The ports and streams it hands out refer back to it: it must outlive them.
#ifndef INVOICEPRINT_TESTS_SUPPORT_RECORDINGENV_H
#define INVOICEPRINT_TESTS_SUPPORT_RECORDINGENV_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Env.h"

namespace invoiceprint {

// The calls of the seam a test can watch and refuse.
enum class EnvCall : int {
    ProbeDevice,
    OpenStream,
    StreamWrite,
    StreamFlush,
    OpenSerialPort,
    SerialConfigure,
    SerialSetTimeouts,
    SerialWrite,
    SerialDrain,
    SerialClearReceiveBuffer,
    SerialClearTransmitBuffer,
    SerialClose,
    ReadWholeFile,
    Pause,            // not logged in calls()
    OperatorMessage,  // not logged in calls()
};
constexpr int kEnvCallCount = static_cast<int>(EnvCall::OperatorMessage) + 1;

// The name the call is logged under.
const char *CallName(EnvCall call);

class RecordingEnv : public EnvWrapper {
public:
    struct Message {
        std::string text;  // GBK, as the library passed it
        int icon;
    };
    struct Progress {
        int bytesSent;
        int bytesTotal;
    };

    // base is borrowed; null means Env::Default().
    explicit RecordingEnv(Env *base = nullptr);

    PlatformStatus OpenSerialPort(const std::string &path, std::unique_ptr<SerialPort> *port) override;
    PlatformStatus ProbeDevice(const std::string &path) override;
    PlatformStatus OpenStream(const std::string &path, std::unique_ptr<ByteStream> *stream) override;
    PlatformStatus ReadWholeFile(const std::string &path, char *buffer, size_t size) override;
    void Pause(uint32_t ms) override;
    void OperatorMessage(const char *gbkText, int icon) override;
    void ReportProgress(int bytesSent, int bytesTotal) override;

    const std::vector<uint32_t> &pauses() const { return pauses_; }
    const std::vector<Message> &messages() const { return messages_; }
    const std::vector<Progress> &progress() const { return progress_; }
    const std::vector<std::string> &calls() const { return calls_; }
    // The calls named name, in order, counted.
    int CountCalls(const std::string &name) const;
    const SerialLineSettings &lastLineSettings() const { return lastLineSettings_; }
    const SerialTimeouts &lastTimeouts() const { return lastTimeouts_; }
    // Forgets pauses, messages, progress and calls; injected faults stay.
    void ClearRecords();

    // From now on call fails with error without reaching the device; PlatformError::None removes
    // the fault.
    void InjectFault(EnvCall call, PlatformError error) { faults_[static_cast<int>(call)] = error; }
    // Every serial and stream write accepts at most maxBytes of each call; a very large value
    // removes the cap.
    void LimitWrites(uint32_t maxBytes) { writeLimit_ = maxBytes; }
    // From now on the devices take totalBytes more in all, then every write comes back short, as
    // a printer that is unplugged after that many bytes; SIZE_MAX removes the budget.
    void AcceptOnly(size_t totalBytes) { budget_ = totalBytes; }
    // The write at index from now (0: the next; serial and stream writes counted together) takes
    // no byte, once, and every other write is taken, as from a printer that stalls a moment; -1
    // removes it.
    void RefuseWrite(int index) { refuseAt_ = index; }
    // From now on call throws instead of running: a std::runtime_error, or std::bad_alloc as when
    // memory runs out. StopThrowing removes it.
    enum class Thrown { RuntimeError, BadAlloc };
    void ThrowFrom(EnvCall call, Thrown what = Thrown::RuntimeError) {
        throwing_ = true;
        throwFrom_ = call;
        thrown_ = what;
    }
    void StopThrowing() { throwing_ = false; }
    // From now on the streams it hands out say they need pacing, as a printer's port, a network
    // printer or a print queue does, whatever the device behind them (a regular file says it does
    // not); false gives the device's own answer again, the default.
    void PaceStreams(bool paced) { paceStreams_ = paced; }
    bool pacesStreams() const { return paceStreams_; }

    // For the wrappers.
    void Record(EnvCall call) {
        calls_.push_back(CallName(call));
        ThrowIfAsked(call);
    }
    void ThrowIfAsked(EnvCall call) const;
    PlatformStatus FaultFor(EnvCall call) const { return {faults_[static_cast<int>(call)], 0}; }
    uint32_t writeLimit() const { return writeLimit_; }
    // What a write of count bytes may pass on, after the refusal, the cap and the budget; taken from
    // the budget.
    size_t AllowWrite(size_t count) {
        if (refuseAt_ >= 0 && refuseAt_-- == 0) return 0;
        const size_t allowed = std::min({count, static_cast<size_t>(writeLimit_), budget_});
        if (budget_ != SIZE_MAX) budget_ -= allowed;
        return allowed;
    }
    void RememberLineSettings(const SerialLineSettings &s) { lastLineSettings_ = s; }
    void RememberTimeouts(const SerialTimeouts &t) { lastTimeouts_ = t; }

private:
    std::vector<uint32_t> pauses_;
    std::vector<Message> messages_;
    std::vector<Progress> progress_;
    std::vector<std::string> calls_;
    std::array<PlatformError, kEnvCallCount> faults_{};
    uint32_t writeLimit_ = UINT32_MAX;
    size_t budget_ = SIZE_MAX;
    int refuseAt_ = -1;
    bool throwing_ = false;
    bool paceStreams_ = false;
    EnvCall throwFrom_ = EnvCall::ProbeDevice;
    Thrown thrown_ = Thrown::RuntimeError;
    SerialLineSettings lastLineSettings_{};
    SerialTimeouts lastTimeouts_{};
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TESTS_SUPPORT_RECORDINGENV_H
