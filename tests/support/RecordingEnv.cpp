/*
 * Wraps another Env so that a test can watch and disturb the calls made through it. A device or
 * file call is logged first, which may throw, then checked for an injected fault, and only then
 * passed to the wrapped Env. Ports and streams opened here come back inside recording wrappers
 * that share the environment's log, faults and write limits, so one budget covers them all.
 * Pauses, operator messages and progress reports are stored and go no further.
 */
#include "support/RecordingEnv.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace invoiceprint {
namespace {

class RecordingSerialPort : public SerialPort {
public:
    RecordingSerialPort(RecordingEnv *env, std::unique_ptr<SerialPort> inner)
        : env_(env), inner_(std::move(inner)) {}
    // The body runs before inner_ is destroyed, so the log shows the close ahead of the real
    // port's teardown. A fault set for SerialClose has no effect, as a destructor returns no
    // status.
    ~RecordingSerialPort() override { env_->Record(EnvCall::SerialClose); }

    PlatformStatus Configure(const SerialLineSettings &settings) override {
        // Kept before the fault check, so a test can read the settings even of a refused call.
        env_->RememberLineSettings(settings);
        return Pass(EnvCall::SerialConfigure, [&] { return inner_->Configure(settings); });
    }
    PlatformStatus SetTimeouts(const SerialTimeouts &timeouts) override {
        env_->RememberTimeouts(timeouts);
        return Pass(EnvCall::SerialSetTimeouts, [&] { return inner_->SetTimeouts(timeouts); });
    }
    PlatformStatus Write(const void *data, uint32_t count, uint32_t *written) override {
        *written = 0;
        // AllowWrite runs inside the lambda, so a write stopped by a fault neither uses up the
        // budget nor counts towards RefuseWrite. With a cap of 4 and a count of 10, inner_ is
        // asked for 4 bytes and its own status comes back; only written shows the shortfall.
        return Pass(EnvCall::SerialWrite,
                    [&] { return inner_->Write(data, static_cast<uint32_t>(env_->AllowWrite(count)), written); });
    }
    PlatformStatus Drain() override {
        return Pass(EnvCall::SerialDrain, [&] { return inner_->Drain(); });
    }
    PlatformStatus ClearReceiveBuffer() override {
        return Pass(EnvCall::SerialClearReceiveBuffer, [&] { return inner_->ClearReceiveBuffer(); });
    }
    PlatformStatus ClearTransmitBuffer() override {
        return Pass(EnvCall::SerialClearTransmitBuffer, [&] { return inner_->ClearTransmitBuffer(); });
    }

private:
    template <typename Call>
    PlatformStatus Pass(EnvCall name, Call call) {
        // Logging comes first, so calls() also lists a call that then throws or is refused.
        env_->Record(name);
        const PlatformStatus fault = env_->FaultFor(name);
        return !fault.ok() ? fault : call();
    }

    RecordingEnv *env_;
    std::unique_ptr<SerialPort> inner_;
};

class RecordingByteStream : public ByteStream {
public:
    RecordingByteStream(RecordingEnv *env, std::unique_ptr<ByteStream> inner)
        : env_(env), inner_(std::move(inner)) {}

    PlatformStatus Write(const void *data, size_t count, size_t *written) override {
        *written = 0;
        env_->Record(EnvCall::StreamWrite);
        if (const PlatformStatus fault = env_->FaultFor(EnvCall::StreamWrite); !fault.ok()) return fault;
        // With a cap of 4 and a count of 10, inner_ is offered 4 bytes; even if it takes them and
        // reports success, the result is TimedOut, with written at 4.
        const PlatformStatus status = inner_->Write(data, env_->AllowWrite(count), written);
        // A write the limits cut short has failed, as one the device stopped taking in time.
        if (status.ok() && *written < count) return PlatformStatus::Failed(PlatformError::TimedOut);
        return status;
    }
    PlatformStatus Flush() override {
        env_->Record(EnvCall::StreamFlush);
        if (const PlatformStatus fault = env_->FaultFor(EnvCall::StreamFlush); !fault.ok()) return fault;
        return inner_->Flush();
    }
    bool NeedsPacing() const override { return env_->pacesStreams() || inner_->NeedsPacing(); }

private:
    RecordingEnv *env_;
    std::unique_ptr<ByteStream> inner_;
};

}  // namespace

const char *CallName(EnvCall call) {
    // Indexed by the enum's value, so the order must match EnvCall. Too many names do not compile,
    // but a missing one would leave a null pointer at the end.
    static const char *const kNames[kEnvCallCount] = {
        "ProbeDevice", "OpenStream", "Stream.Write", "Stream.Flush", "OpenSerialPort",
        "Serial.Configure", "Serial.SetTimeouts", "Serial.Write", "Serial.Drain",
        "Serial.ClearReceiveBuffer", "Serial.ClearTransmitBuffer", "Serial.Close", "ReadWholeFile",
        "Pause", "OperatorMessage",
    };
    return kNames[static_cast<int>(call)];
}

RecordingEnv::RecordingEnv(Env *base) : EnvWrapper(base != nullptr ? base : Env::Default()) {}

PlatformStatus RecordingEnv::OpenSerialPort(const std::string &path, std::unique_ptr<SerialPort> *port) {
    Record(EnvCall::OpenSerialPort);
    if (const PlatformStatus fault = FaultFor(EnvCall::OpenSerialPort); !fault.ok()) return fault;
    std::unique_ptr<SerialPort> inner;
    const PlatformStatus opened = target()->OpenSerialPort(path, &inner);
    if (!opened.ok()) return opened;
    // Reached only on success; after a fault or a failed open the caller's pointer is untouched.
    port->reset(new RecordingSerialPort(this, std::move(inner)));
    return opened;
}

PlatformStatus RecordingEnv::ProbeDevice(const std::string &path) {
    Record(EnvCall::ProbeDevice);
    if (const PlatformStatus fault = FaultFor(EnvCall::ProbeDevice); !fault.ok()) return fault;
    return target()->ProbeDevice(path);
}

PlatformStatus RecordingEnv::OpenStream(const std::string &path, std::unique_ptr<ByteStream> *stream) {
    Record(EnvCall::OpenStream);
    if (const PlatformStatus fault = FaultFor(EnvCall::OpenStream); !fault.ok()) return fault;
    std::unique_ptr<ByteStream> inner;
    const PlatformStatus opened = target()->OpenStream(path, &inner);
    if (!opened.ok()) return opened;
    stream->reset(new RecordingByteStream(this, std::move(inner)));
    return opened;
}

PlatformStatus RecordingEnv::ReadWholeFile(const std::string &path, char *buffer, size_t size) {
    Record(EnvCall::ReadWholeFile);
    if (const PlatformStatus fault = FaultFor(EnvCall::ReadWholeFile); !fault.ok()) return fault;
    return target()->ReadWholeFile(path, buffer, size);
}

void RecordingEnv::Pause(uint32_t ms) {
    // ThrowIfAsked instead of Record keeps pauses out of calls(), and a pause that throws is not
    // stored.
    ThrowIfAsked(EnvCall::Pause);
    pauses_.push_back(ms);
}

void RecordingEnv::OperatorMessage(const char *gbkText, int icon) {
    ThrowIfAsked(EnvCall::OperatorMessage);
    messages_.push_back(Message{gbkText != nullptr ? gbkText : "", icon});
}

void RecordingEnv::ReportProgress(int bytesSent, int bytesTotal) {
    progress_.push_back(Progress{bytesSent, bytesTotal});
}

int RecordingEnv::CountCalls(const std::string &name) const {
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), name));
}

// The write cap, the rest of the budget, a requested throw and the last serial settings survive
// too.
void RecordingEnv::ClearRecords() {
    pauses_.clear();
    messages_.clear();
    progress_.clear();
    calls_.clear();
}

// Nothing is reset here, so the call throws each time until StopThrowing.
void RecordingEnv::ThrowIfAsked(EnvCall call) const {
    if (!throwing_ || call != throwFrom_) return;
    if (thrown_ == Thrown::BadAlloc) throw std::bad_alloc();
    throw std::runtime_error(std::string("thrown from ") + CallName(call) + " by the test");
}

}  // namespace invoiceprint
