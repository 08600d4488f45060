// The handlers a host registers through the C interface (invoiceprint.h): one operator-message
// handler and one progress handler for the whole process, like the loaded template.
//
// A registered operator-message handler comes before the host's exported hook, which comes before
// the fallback (each back end's operator message asks here first). While any handler runs on a
// thread, InsideHostHandler() is true there, so the library can refuse a print, a check or a
// command that a handler calls back into.
#ifndef INVOICEPRINT_PLATFORM_HOSTHANDLERS_H
#define INVOICEPRINT_PLATFORM_HOSTHANDLERS_H

namespace invoiceprint {

using OperatorMessageHandlerFn = void (*)(void *userData, const char *text, int icon);
using ProgressHandlerFn = void (*)(void *userData, int bytesSent, int bytesTotal);

enum class HandlerText { Gbk, Utf8 };

// Replace the handler; a null fn clears it. Called outside a handler, it returns once the calls
// of the handler it replaced (on any thread) have returned, so the host may free their user data;
// from inside a handler it does not wait.
void SetOperatorMessageHandler(OperatorMessageHandlerFn fn, void *userData, HandlerText text) noexcept;
void SetProgressHandler(ProgressHandlerFn fn, void *userData) noexcept;

// Call the registered handler, if there is one: true when it was called. The operator-message
// text is converted to UTF-8 first when the handler asked for it.
bool CallOperatorMessageHandler(const char *gbkText, int icon);
bool CallProgressHandler(int bytesSent, int bytesTotal);

// true while a host's handler or hook runs on the calling thread: the library then refuses a
// print, a check, a command and a printer's release (they would wait for the locks the running
// print holds).
bool InsideHostHandler() noexcept;

// Marks the calling thread as inside a host's code for as long as it lives: the registered
// handlers are called under one, and so are the exported hooks and anything else that may run
// the host's code in the middle of a print (a message box's message loop).
class HostHandlerScope {
public:
    HostHandlerScope() noexcept;
    ~HostHandlerScope();
    HostHandlerScope(const HostHandlerScope &) = delete;
    HostHandlerScope &operator=(const HostHandlerScope &) = delete;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_HOSTHANDLERS_H
