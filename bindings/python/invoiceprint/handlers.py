"""The operator-message and progress handlers, as Python callables.

Both are process-wide, like the library's own. They are called on the thread that prints, while
the print runs. A handler must not print, check, send a command or release a printer itself:
the package raises InvoicePrintError if it tries. An exception a handler raises cannot pass through the library; it
is kept and raised again from the print that called the handler, once the print has returned.
A handler registered or cleared from outside a handler is, once the call returns, running on no
thread and never called again. While a handler runs, its printer and the loaded template are held:
it must not wait for another thread that prints on that printer or loads a template.
"""

import threading

from . import _library
from .errors import InvoicePrintError

_state = threading.local()
_registered = {"message": None, "progress": None}


def _calls():
    if not hasattr(_state, "depth"):
        _state.depth = 0
        _state.pending = None
        _state.last_message = None
    return _state


def _run(callable_, *arguments):
    calls = _calls()
    calls.depth += 1
    try:
        callable_(*arguments)
    except BaseException as error:  # noqa: B902 - nothing may unwind into the library
        if calls.pending is None:
            calls.pending = error
    finally:
        calls.depth -= 1


def inside_handler():
    """True while a handler of this package runs on the calling thread."""
    return _calls().depth > 0


def set_operator_message_handler(handler):
    """Registers handler(text: str, icon: int) for every operator message (icon 1 stop, 0 none);
    returning counts as the operator's acknowledgement. None clears it, and the library tells the
    operator itself again (on standard error)."""
    if handler is None:
        _library.lib().invoiceprint_set_operator_message_handler_utf8(
            _library.OPERATOR_MESSAGE_HANDLER(), None)
        _registered["message"] = None
        return
    if not callable(handler):
        raise TypeError("the operator-message handler must be callable or None")

    def trampoline(_user_data, text, icon):
        message = text.decode("utf-8", errors="replace")
        _calls().last_message = message
        _run(handler, message, icon)

    c_handler = _library.OPERATOR_MESSAGE_HANDLER(trampoline)
    # Kept referenced for as long as the library may call it.
    _registered["message"] = c_handler
    _library.lib().invoiceprint_set_operator_message_handler_utf8(c_handler, None)


def set_progress_handler(handler):
    """Registers handler(bytes_sent: int, bytes_total: int), called after each chunk of a page is
    sent to the printer (each copy of an invoice is a page). None clears it."""
    if handler is None:
        _library.lib().invoiceprint_set_progress_handler(_library.PROGRESS_HANDLER(), None)
        _registered["progress"] = None
        return
    if not callable(handler):
        raise TypeError("the progress handler must be callable or None")

    def trampoline(_user_data, sent, total):
        _run(handler, sent, total)

    c_handler = _library.PROGRESS_HANDLER(trampoline)
    _registered["progress"] = c_handler
    _library.lib().invoiceprint_set_progress_handler(c_handler, None)


class LibraryCall:
    """Wraps one call into the library that may run handlers: refuses it inside a handler, and
    afterwards raises what a handler raised. `operator_message` is the last message a handler of
    this package received during the call."""

    def __init__(self, what):
        self.what = what
        self.operator_message = None

    def __enter__(self):
        calls = _calls()
        if calls.depth > 0:
            raise InvoicePrintError(f"{self.what} from inside a handler: a handler may not call "
                                    "back into a print, a check or a printer command")
        calls.pending = None
        calls.last_message = None
        return self

    def __exit__(self, kind, value, traceback):
        calls = _calls()
        pending, calls.pending = calls.pending, None
        self.operator_message, calls.last_message = calls.last_message, None
        if pending is not None and kind is None:
            raise pending
        return False
