// The handlers a host registers through the C interface (invoiceprint.h): one operator-message
// handler and one progress handler for the whole process, like the loaded template.
//
// A registered operator-message handler comes before the host's exported hook, which comes before
// the terminal fallback (OperatorMessage.cpp asks here first). While any handler runs on a
// thread, InsideHostHandler() is true there, so the C interface can refuse a print, a check or a
// command that a handler calls back into.
#ifndef INVOICEPRINT_PLATFORM_HOSTHANDLERS_H
#define INVOICEPRINT_PLATFORM_HOSTHANDLERS_H

namespace invoiceprint {

using OperatorMessageHandlerFn = void (*)(void *userData, const char *text, int icon);
using ProgressHandlerFn = void (*)(void *userData, int bytesSent, int bytesTotal);

enum class HandlerText { Gbk, Utf8 };

// Replace the handler; a null fn clears it.
void SetOperatorMessageHandler(OperatorMessageHandlerFn fn, void *userData, HandlerText text) noexcept;
void SetProgressHandler(ProgressHandlerFn fn, void *userData) noexcept;

// Call the registered handler, if there is one: true when it was called. The operator-message
// text is converted to UTF-8 first when the handler asked for it.
bool CallOperatorMessageHandler(const char *gbkText, int icon);
bool CallProgressHandler(int bytesSent, int bytesTotal);

// true while a registered handler runs on the calling thread.
bool InsideHostHandler() noexcept;

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_HOSTHANDLERS_H
