#include "platform/HostHandlers.h"

#include <mutex>
#include <new>
#include <string>

#include "platform/TextEncoding.h"

namespace invoiceprint {
namespace {

struct Registry {
    std::mutex lock;
    OperatorMessageHandlerFn messageFn = nullptr;
    void *messageData = nullptr;
    HandlerText messageText = HandlerText::Gbk;
    ProgressHandlerFn progressFn = nullptr;
    void *progressData = nullptr;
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

// Marks the calling thread as inside a handler for as long as it lives.
class HandlerScope {
public:
    HandlerScope() { ++handlerDepth; }
    ~HandlerScope() { --handlerDepth; }
    HandlerScope(const HandlerScope &) = delete;
    HandlerScope &operator=(const HandlerScope &) = delete;
};

}  // namespace

// The pair (function, user data) is copied under the lock and called outside it, so a handler
// may replace itself, and a registration from another thread never tears the pair apart.
void SetOperatorMessageHandler(OperatorMessageHandlerFn fn, void *userData, HandlerText text) noexcept {
    Registry &r = Handlers();
    std::lock_guard<std::mutex> hold(r.lock);
    r.messageFn = fn;
    r.messageData = fn != nullptr ? userData : nullptr;
    r.messageText = text;
}

void SetProgressHandler(ProgressHandlerFn fn, void *userData) noexcept {
    Registry &r = Handlers();
    std::lock_guard<std::mutex> hold(r.lock);
    r.progressFn = fn;
    r.progressData = fn != nullptr ? userData : nullptr;
}

bool CallOperatorMessageHandler(const char *gbkText, int icon) {
    OperatorMessageHandlerFn fn;
    void *userData;
    HandlerText text;
    {
        Registry &r = Handlers();
        std::lock_guard<std::mutex> hold(r.lock);
        fn = r.messageFn;
        userData = r.messageData;
        text = r.messageText;
    }
    if (fn == nullptr) return false;
    const char *gbk = gbkText != nullptr ? gbkText : "";
    const std::string utf8 = text == HandlerText::Utf8 ? GbkToUtf8(gbk) : std::string();
    HandlerScope inside;
    fn(userData, text == HandlerText::Utf8 ? utf8.c_str() : gbk, icon);
    return true;
}

bool CallProgressHandler(int bytesSent, int bytesTotal) {
    ProgressHandlerFn fn;
    void *userData;
    {
        Registry &r = Handlers();
        std::lock_guard<std::mutex> hold(r.lock);
        fn = r.progressFn;
        userData = r.progressData;
    }
    if (fn == nullptr) return false;
    HandlerScope inside;
    fn(userData, bytesSent, bytesTotal);
    return true;
}

bool InsideHostHandler() noexcept { return handlerDepth > 0; }

}  // namespace invoiceprint
