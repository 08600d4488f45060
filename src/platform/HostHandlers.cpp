#include "platform/HostHandlers.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <string>

#include "platform/TextEncoding.h"

namespace invoiceprint {
namespace {

// One registered handler and the calls of it that are running. A registration retires the calls
// of the handlers it replaces; the registering thread waits for them to return (see Replace).
// Either kind of handler, kept as one function pointer type and cast back to its own to be called.
using AnyFn = void (*)();

struct Slot {
    AnyFn fn = nullptr;
    void *userData = nullptr;
    HandlerText text = HandlerText::Gbk;  // what the operator-message handler takes
    unsigned generation = 0;
    int runningCurrent = 0;  // calls of the handler registered now
    int runningRetired = 0;  // calls of handlers replaced since
};

struct Registry {
    std::mutex lock;  // a leaf: nothing else is taken while it is held
    std::condition_variable retired;
    Slot message;
    Slot progress;
};

// Built on first use in static storage and never destroyed: a host may print from an atexit
// handler after our static objects are gone, and nothing is left on the heap for a host that
// unloads the library.
Registry &Handlers() {
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry *registry = ::new (storage) Registry();
    return *registry;
}

thread_local int handlerDepth = 0;

// Stores the new pair. Once a registration made outside a handler returns, the handler it
// replaced runs on no thread and is never called again, so a host may free its user data (a
// Python host drops the callback object). From inside a handler the thread does not wait: the
// call it is in would wait for itself, and two handlers re-registering on two threads would wait
// for each other.
void Replace(Registry &r, Slot &slot, AnyFn fn, void *userData, HandlerText text) {
    std::unique_lock<std::mutex> hold(r.lock);
    slot.fn = fn;
    slot.text = text;
    slot.userData = fn != nullptr ? userData : nullptr;
    ++slot.generation;
    slot.runningRetired += slot.runningCurrent;
    slot.runningCurrent = 0;
    if (handlerDepth == 0) r.retired.wait(hold, [&slot] { return slot.runningRetired == 0; });
}

// The handler of slot, counted as running until the object is destroyed; fn is null when none is
// registered. The pair is copied under the lock and called outside it, so a handler may replace
// itself, and a registration from another thread never tears the pair apart.
class RunningCall {
public:
    RunningCall(Registry &r, Slot &slot) : registry_(r), slot_(slot) {
        const std::lock_guard<std::mutex> hold(r.lock);
        fn = slot.fn;
        userData = slot.userData;
        text = slot.text;
        generation_ = slot.generation;
        if (fn != nullptr) ++slot.runningCurrent;
    }
    ~RunningCall() {
        if (fn == nullptr) return;
        bool last = false;
        {
            const std::lock_guard<std::mutex> hold(registry_.lock);
            if (generation_ == slot_.generation) {
                --slot_.runningCurrent;
            } else {
                last = --slot_.runningRetired == 0;
            }
        }
        if (last) registry_.retired.notify_all();
    }
    RunningCall(const RunningCall &) = delete;
    RunningCall &operator=(const RunningCall &) = delete;

    AnyFn fn;
    void *userData;
    HandlerText text;

private:
    Registry &registry_;
    Slot &slot_;
    unsigned generation_;
};

}  // namespace

HostHandlerScope::HostHandlerScope() noexcept { ++handlerDepth; }
HostHandlerScope::~HostHandlerScope() { --handlerDepth; }

void SetOperatorMessageHandler(OperatorMessageHandlerFn fn, void *userData, HandlerText text) noexcept {
    Registry &r = Handlers();
    Replace(r, r.message, reinterpret_cast<AnyFn>(fn), userData, text);
}

void SetProgressHandler(ProgressHandlerFn fn, void *userData) noexcept {
    Registry &r = Handlers();
    Replace(r, r.progress, reinterpret_cast<AnyFn>(fn), userData, HandlerText::Gbk);
}

bool CallOperatorMessageHandler(const char *gbkText, int icon) {
    Registry &r = Handlers();
    RunningCall call(r, r.message);
    if (call.fn == nullptr) return false;
    const bool utf8Wanted = call.text == HandlerText::Utf8;
    const char *gbk = gbkText != nullptr ? gbkText : "";
    const std::string utf8 = utf8Wanted ? GbkToUtf8(gbk) : std::string();
    HostHandlerScope inside;
    reinterpret_cast<OperatorMessageHandlerFn>(call.fn)(call.userData, utf8Wanted ? utf8.c_str() : gbk, icon);
    return true;
}

bool CallProgressHandler(int bytesSent, int bytesTotal) {
    Registry &r = Handlers();
    RunningCall call(r, r.progress);
    if (call.fn == nullptr) return false;
    HostHandlerScope inside;
    reinterpret_cast<ProgressHandlerFn>(call.fn)(call.userData, bytesSent, bytesTotal);
    return true;
}

bool InsideHostHandler() noexcept { return handlerDepth > 0; }

}  // namespace invoiceprint
