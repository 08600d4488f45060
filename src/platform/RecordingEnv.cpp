/*
 * Decorates a base Env: device and file calls are logged, then tested for an injected fault, and
 * only then forwarded. Opening a port or stream wraps the inner object as well, and the wrappers
 * report back to the same RecordingEnv, so one log, fault table, write cap and throw request serve
 * both levels. Because logging comes first, a call that is refused or throws still shows in the
 * log. Pause and OperatorMessage keep lists of their own and do not reach the base.
 */
#include "platform/RecordingEnv.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace invoiceprint {
namespace {

class RecordingSerialPort : public SerialPort {
public:
    RecordingSerialPort(RecordingEnv *env, std::unique_ptr<SerialPort> inner)
        : env_(env), inner_(std::move(inner)) {}
    // The body runs before inner_ is destroyed, so the log entry precedes the real close.
    ~RecordingSerialPort() override { env_->Record("Serial.Close"); }

    // The settings are remembered before the fault test, so a test can read what was asked for
    // even when the call is refused.
    uint32_t Configure(const SerialLineSettings &settings) override {
        env_->RememberLineSettings(settings);
        return Pass("Serial.Configure", [&] { return inner_->Configure(settings); });
    }
    uint32_t SetTimeouts(const SerialTimeouts &timeouts) override {
        env_->RememberTimeouts(timeouts);
        return Pass("Serial.SetTimeouts", [&] { return inner_->SetTimeouts(timeouts); });
    }
    // Zeroed first, so a fault or an exception leaves a count of 0. With a cap of 10, a 25-byte
    // write hands the inner port 10 bytes and the caller sees a short write.
    uint32_t Write(const void *data, uint32_t count, uint32_t *written) override {
        *written = 0;
        return Pass("Serial.Write",
                    [&] { return inner_->Write(data, std::min(count, env_->writeLimit()), written); });
    }
    uint32_t Drain() override {
        return Pass("Serial.Drain", [&] { return inner_->Drain(); });
    }
    uint32_t ClearReceiveBuffer() override {
        return Pass("Serial.ClearReceiveBuffer", [&] { return inner_->ClearReceiveBuffer(); });
    }
    uint32_t ClearTransmitBuffer() override {
        return Pass("Serial.ClearTransmitBuffer", [&] { return inner_->ClearTransmitBuffer(); });
    }

private:
    // Record may throw, which comes before any fault; a fault returns its code without running
    // call, so the inner port sees nothing.
    template <typename Call>
    uint32_t Pass(const char *name, Call call) {
        env_->Record(name);
        uint32_t fault = env_->FaultFor(name);
        return fault != 0 ? fault : call();
    }

    RecordingEnv *env_;
    std::unique_ptr<SerialPort> inner_;
};

class RecordingByteStream : public ByteStream {
public:
    RecordingByteStream(RecordingEnv *env, std::unique_ptr<ByteStream> inner)
        : env_(env), inner_(std::move(inner)) {}

    size_t Write(const void *data, size_t count) override {
        env_->Record("Stream.Write");
        // A stream has no error code to return, so any fault code shows up as 0 bytes accepted.
        if (env_->FaultFor("Stream.Write") != 0) return 0;
        return inner_->Write(data, std::min<size_t>(count, env_->writeLimit()));
    }
    bool Flush() override {
        env_->Record("Stream.Flush");
        if (env_->FaultFor("Stream.Flush") != 0) return false;
        return inner_->Flush();
    }

private:
    RecordingEnv *env_;
    std::unique_ptr<ByteStream> inner_;
};

}  // namespace

RecordingEnv::RecordingEnv(Env *base) : base_(base != nullptr ? base : Env::Default()) {}

uint32_t RecordingEnv::OpenSerialPort(const std::string &path, std::unique_ptr<SerialPort> *port) {
    Record("OpenSerialPort");
    if (uint32_t fault = FaultFor("OpenSerialPort")) return fault;
    std::unique_ptr<SerialPort> inner;
    uint32_t error = base_->OpenSerialPort(path, &inner);
    if (error != 0) return error;
    // Reached only on success: after a fault or a failed open, *port is as the caller left it.
    port->reset(new RecordingSerialPort(this, std::move(inner)));
    return 0;
}

bool RecordingEnv::ProbeDevice(const std::string &path) {
    Record("ProbeDevice");
    if (FaultFor("ProbeDevice") != 0) return false;
    return base_->ProbeDevice(path);
}

std::unique_ptr<ByteStream> RecordingEnv::OpenStream(const std::string &path) {
    Record("OpenStream");
    if (FaultFor("OpenStream") != 0) return nullptr;
    std::unique_ptr<ByteStream> inner = base_->OpenStream(path);
    if (!inner) return nullptr;
    return std::unique_ptr<ByteStream>(new RecordingByteStream(this, std::move(inner)));
}

int RecordingEnv::ReadWholeFile(const std::string &path, char *buffer, size_t size) {
    Record("ReadWholeFile");
    if (FaultFor("ReadWholeFile") != 0) return 0;
    return base_->ReadWholeFile(path, buffer, size);
}

// Not entered in calls(). The throw comes before the push, so a Pause that throws leaves no entry
// in pauses() either.
void RecordingEnv::Pause(uint32_t ms) {
    ThrowIfAsked("Pause");
    pauses_.push_back(ms);
}

void RecordingEnv::OperatorMessage(const char *gbkText, int icon) {
    ThrowIfAsked("OperatorMessage");
    messages_.push_back(Message{gbkText != nullptr ? gbkText : "", icon});
}

std::string RecordingEnv::ErrorText(uint32_t code) { return base_->ErrorText(code); }

int RecordingEnv::CountCalls(const std::string &name) const {
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), name));
}

void RecordingEnv::ClearRecords() {
    pauses_.clear();
    messages_.clear();
    calls_.clear();
}

// Code 0 erases the entry rather than storing it, since FaultFor uses 0 to mean that no fault is
// set.
void RecordingEnv::InjectFault(const std::string &call, uint32_t code) {
    if (code == 0) {
        faults_.erase(call);
    } else {
        faults_[call] = code;
    }
}

// The name must match exactly. The request is not used up by throwing: later calls of that name
// throw too until ThrowFrom changes it.
void RecordingEnv::ThrowIfAsked(const std::string &call) const {
    if (throwFrom_.empty() || call != throwFrom_) return;
    if (thrown_ == Thrown::BadAlloc) throw std::bad_alloc();
    throw std::runtime_error("thrown from " + call + " by the test");
}

uint32_t RecordingEnv::FaultFor(const std::string &call) const {
    auto it = faults_.find(call);
    return it != faults_.end() ? it->second : 0;
}

}  // namespace invoiceprint
