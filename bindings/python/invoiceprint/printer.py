"""InvoicePrinter: one invoice-printing object of the library, with its device."""

import ctypes
import functools
import os
import threading
from dataclasses import dataclass
from typing import Tuple

from . import _library
from .documents import Check, Invoice, Summary
from .errors import DeviceError, DocumentError, InvoicePrintError, PrintError, TemplateError
from . import rules
from . import handlers
from .handlers import LibraryCall

SET_DEVICE_NAME, OPEN_DEVICE, CLOSE_DEVICE, IS_OPEN, INITIALIZE_PRINTER, PROBE_DEVICE = range(6)
PRINT_LINE_REPEATED, IS_TEMPLATE_LOADED, LOAD_TEMPLATE, REVERSE_FEED_TEAR_OFFSET = range(6, 10)
FEED_LINES, REVERSE_FEED_LINES = 10, 11
_TEXT_COMMANDS = {SET_DEVICE_NAME: "open()", PRINT_LINE_REPEATED: "print_line()", LOAD_TEMPLATE: "load_template()"}
_CONFIRM_MODES = {"off": 0, "on": 1, "auto": 2}
_JOB_CONFIRMED = 1


@dataclass(frozen=True)
class PrinterStatus:
    """What the printer answered to the real-time status requests. `raw` holds its four answer
    bytes (to DLE EOT 1, 2, 3 and 4). True exactly when nothing stops a job."""

    online: bool
    paper_out: bool
    paper_near_end: bool
    cover_open: bool
    error: bool
    raw: bytes

    @property
    def ready(self):
        return self.online and not self.paper_out and not self.cover_open and not self.error

    def __bool__(self):
        return self.ready


# A check and the reading of its invoice breaks happen under this lock: the library keeps the
# breaks of the latest check of the whole process, so a check on another thread in between would
# give this one its breaks.
_check_lock = threading.Lock()


def _holding_the_printer(method):
    """Runs the method with the printer's lock held, so that a release on another thread waits
    for it, and a call after that release finds the printer released instead of freed memory."""

    @functools.wraps(method)
    def guarded(self, *arguments, **keywords):
        with self._guard:
            return method(self, *arguments, **keywords)

    return guarded


@dataclass(frozen=True)
class CheckResult:
    """What a check found. `breaks` are the positions (from 0) of the items the library marks as
    closing an invoice; `invoices` lists each invoice's (first, last) item positions, the last
    invoice ending with the last item. True exactly when the check passed."""

    passed: bool
    error_code: int
    message: str
    breaks: Tuple[int, ...]
    invoices: Tuple[Tuple[int, int], ...]

    def __bool__(self):
        return self.passed


def _utf8(what, text):
    if not isinstance(text, (str, os.PathLike)):
        raise TypeError(f"{what}: a text is expected, not {type(text).__name__}")
    text = os.fspath(text)
    if "\0" in text:
        raise ValueError(f"{what}: the text holds a NUL character")
    try:
        return text.encode("utf-8")
    except UnicodeEncodeError:
        raise ValueError(f"{what}: {text!r} is not a valid text") from None


def _not_gbk(what, text):
    """The error for a text the library could not convert to GBK, naming the first character."""
    for character in text:
        try:
            character.encode("gbk")
        except UnicodeEncodeError:
            return ValueError(f"{what}: {text!r} holds {character!r} (U+{ord(character):04X}), "
                              "which GBK, the printer's character set, cannot print")
    return ValueError(f"{what}: {text!r} cannot be converted to GBK")


class InvoicePrinter:
    """A bill printer on a device, through the library.

        with InvoicePrinter("COM:/dev/ttyUSB0", template="invoice.ini") as p:
            p.initialize()
            if p.check(Check(rows)).passed:
                p.print_invoice(Invoice(values, rows))

    Entering the context opens the device and loads the template (when given); leaving it closes
    the device and releases the object. Device names: "COM1", "COM:/dev/ttyUSB0", "LPT1",
    "LPT:/dev/usb/lp0", "LPT:capture.prn" (the file must exist). `library` names the
    libinvoiceprint.so to load, the first time a printer is made.

    `confirm` is "off" (the default: nothing is asked of the printer), "on" (the printer's state
    is asked before each job and its answer awaited after each page; a printer that does not
    answer fails the print) or "auto" (as "on" for a printer that answers; one that does not gets
    the job unconfirmed). After a print, `confirmed` says whether the printer confirmed it.
    """

    def __init__(self, device=None, template=None, *, library=None, confirm=None):
        if library is not None:
            _library.use_library(library)
        self._lib = _library.lib()
        # Reentrant: open() runs command(), and a handler runs on the thread that holds it.
        self._guard = threading.RLock()
        self._device = device
        self._template = template
        self._handle = self._lib.invoiceprint_create()
        if not self._handle:
            raise InvoicePrintError("the library could not create its invoice-printing object")
        if confirm is not None:
            self.confirm = confirm

    # --- lifetime ------------------------------------------------------------------------------

    def __enter__(self):
        try:
            if self._device is not None:
                self.open(self._device)
            if self._template is not None:
                self.load_template(self._template)
        except BaseException:
            self.release()
            raise
        return self

    def __exit__(self, kind, value, traceback):
        self.release()
        return False

    def __del__(self):
        # A printer dropped without release still closes its device.
        try:
            self.release()
        except Exception:  # the interpreter may be shutting down
            pass

    def release(self):
        """Closes the device and ends the object; the printer cannot be used afterwards. Calling it
        again does nothing. A call of this printer under way on another thread finishes first."""
        if getattr(self, "_handle", None) and handlers.inside_handler():
            raise InvoicePrintError("release from inside a handler: the print under way may be this printer's")
        guard = getattr(self, "_guard", None)
        if guard is None:  # __init__ did not get as far
            return
        with guard:
            handle, self._handle = getattr(self, "_handle", None), None
            if handle:
                self._lib.invoiceprint_release(handle)

    @property
    def released(self):
        return not self._handle

    def _live(self, what):
        if not self._handle:
            raise InvoicePrintError(f"{what}: the printer has been released")
        return self._handle

    # --- commands ------------------------------------------------------------------------------

    @_holding_the_printer
    def command(self, code, param1=0, param2=0):
        """Runs a numbered command with number parameters and returns its result, as the library
        gives it (the text commands are open, print_line and load_template)."""
        handle = self._live(f"command {code}")
        if code in _TEXT_COMMANDS:
            # Its parameter would be taken as the address of a text.
            raise ValueError(f"command {code} takes a text: use {_TEXT_COMMANDS[code]}")
        with LibraryCall(f"command {code}"):
            return self._lib.invoiceprint_execute_command(handle, int(code), int(param1), int(param2))

    @_holding_the_printer
    def _text_command(self, what, code, text, count=0):
        handle = self._live(what)
        with LibraryCall(what) as call:
            result = self._lib.invoiceprint_execute_text_command_utf8(handle, code, _utf8(what, text), count)
        return result, call

    @_holding_the_printer
    def _send(self, what, code, param1=0):
        handle = self._live(what)
        with LibraryCall(what) as call:
            result = self._lib.invoiceprint_execute_command(handle, code, param1, 0)
        if result != 1:
            raise PrintError(f"{what} failed" + (f": {call.operator_message}" if call.operator_message else ""),
                             call.operator_message)

    def open(self, device):
        """Opens the device (see the class for the names). Raises DeviceError."""
        self._text_command("naming the device", SET_DEVICE_NAME, device)
        if self.command(OPEN_DEVICE) != 1:
            reason = self.device_error
            raise DeviceError(f"cannot open the device {os.fspath(device)}: {reason}", reason)

    def close(self):
        """Closes the device; the printer may open one again."""
        self.command(CLOSE_DEVICE)

    @property
    def is_open(self):
        return self.command(IS_OPEN) == 1

    def probe(self):
        """True when the device of the last open opens for writing; when not, `device_error`
        says why."""
        return self.command(PROBE_DEVICE) == 1

    @property
    def device_error(self):
        """Why the last open or probe failed, in the library's words; "" when it succeeded."""
        text = self._lib.invoiceprint_get_device_error_text_utf8(self._live("the device error"))
        return text.decode("utf-8", errors="replace")

    def load_template(self, path):
        """Loads a print template file (process-wide). Raises TemplateError."""
        result, _ = self._text_command("loading the template", LOAD_TEMPLATE, path)
        if result != 1:
            raise TemplateError(f"the template {os.fspath(path)!r} did not load (run `invoice-print lint` on it)")

    @property
    def template_loaded(self):
        return self.command(IS_TEMPLATE_LOADED) == 1

    @property
    @_holding_the_printer
    def template_filter(self):
        return self._lib.invoiceprint_get_template_filter(self._live("the template filter")).decode("ascii")

    def initialize(self):
        """Sends the printer its set-up from the loaded template. Raises PrintError."""
        self._send("initialising the printer", INITIALIZE_PRINTER)

    def feed(self, lines):
        self._send("the feed", FEED_LINES, self._byte("lines", lines))

    def reverse_feed(self, lines):
        self._send("the reverse feed", REVERSE_FEED_LINES, self._byte("lines", lines))

    def reverse_feed_tear_offset(self):
        self._send("the reverse feed by the tear offset", REVERSE_FEED_TEAR_OFFSET)

    def print_line(self, text, count=1):
        """Prints text as a line, count times (a test line for setting a printer up)."""
        if isinstance(count, bool) or not isinstance(count, int) or not 0 <= count <= 0x7FFFFFFF:
            raise ValueError(f"count must be a whole number of lines, not {count!r}")
        result, call = self._text_command("the test line", PRINT_LINE_REPEATED, text, count)
        if result != 1:
            if all(_can_gbk(c) for c in text):
                raise PrintError("the test line failed", call.operator_message)
            raise _not_gbk("the test line", text)

    @staticmethod
    def _byte(what, value):
        if isinstance(value, bool) or not isinstance(value, int):
            raise TypeError(f"{what} must be a whole number 0..255, not {type(value).__name__} {value!r}")
        if not 0 <= value <= 255:
            raise ValueError(f"{what} must be 0..255, not {value!r}")
        return value

    # --- documents -----------------------------------------------------------------------------

    @_holding_the_printer
    def check(self, check):
        """Checks the items against the limits, the blank invoices left and the form's detail area.
        Returns a CheckResult; a failed check is a result, not an exception."""
        self._expect(check, Check, "check")
        handle = self._live("the check")
        with self._document(check, self._lib.invoiceprint_create_check_data) as document:
            self._validate(check, document)
            with LibraryCall("the check"), _check_lock:
                passed = self._lib.invoiceprint_check_invoice(handle, document) == 1
                count = min(len(check.rows), 100)  # the library reads at most 100 items
                breaks = tuple(i for i in range(count)
                               if self._lib.invoiceprint_document_is_invoice_break(document, i) == 1)
        invoices, first = [], 0
        for end in list(breaks) + ([count - 1] if count and (not breaks or breaks[-1] != count - 1) else []):
            invoices.append((first, end))
            first = end + 1
        return CheckResult(passed, self._lib.invoiceprint_get_error_code(handle),
                           self._lib.invoiceprint_get_error_text_utf8(handle).decode("utf-8", errors="replace"),
                           breaks, tuple(invoices) if passed else ())

    # --- what the printer says -------------------------------------------------------------------

    @property
    def confirm(self):
        """The confirmation setting: "off", "on" or "auto"."""
        mode = self._lib.invoiceprint_get_confirmation(self._live("confirm"))
        return next(name for name, number in _CONFIRM_MODES.items() if number == mode)

    @confirm.setter
    def confirm(self, mode):
        if mode not in _CONFIRM_MODES:
            raise ValueError(f"confirm: {mode!r} is none of \"off\", \"on\", \"auto\"")
        self._lib.invoiceprint_set_confirmation(self._live("confirm"), _CONFIRM_MODES[mode])

    @property
    def confirmed(self):
        """True when the printer confirmed every page of the last print; False when the print
        failed or only went out (not asked, no answer, a file)."""
        return self._lib.invoiceprint_get_job_outcome(self._live("confirmed")) == _JOB_CONFIRMED

    def status(self):
        """Asks the printer its state: a PrinterStatus, or None when it did not answer (a write-only
        line, a printer that does not answer status, a file)."""
        handle = self._live("status")
        answer = _library.Status()
        with LibraryCall("status"):
            answered = self._lib.invoiceprint_query_status(handle, ctypes.byref(answer)) == 1
        if not answered:
            return None
        return PrinterStatus(bool(answer.online), bool(answer.paper_out), bool(answer.paper_near_end),
                             bool(answer.cover_open), bool(answer.error), bytes(answer.raw))

    def print_invoice(self, invoice):
        """Prints the invoice in its copies. Raises PrintError when it fails."""
        self._print(invoice, Invoice, "print_invoice", self._lib.invoiceprint_create_invoice_data,
                    self._lib.invoiceprint_print_invoice)

    def print_summary(self, summary):
        """Prints a summary report. Raises PrintError when it fails."""
        self._print(summary, Summary, "print_summary", self._lib.invoiceprint_create_summary_data,
                    self._lib.invoiceprint_print_summary)

    @_holding_the_printer
    def _print(self, document, kind, what, create, run):
        self._expect(document, kind, what)
        handle = self._live(what)
        with self._document(document, create) as filled:
            self._validate(document, filled)
            with LibraryCall(what) as call:
                printed = run(handle, filled) == 1
        if not printed:
            raise PrintError(f"the {kind.kind} did not print" +
                             (f": {call.operator_message}" if call.operator_message else ""), call.operator_message)

    def validate(self, document):
        """Every finding (rules.Finding) of the library's validation of the document against the
        loaded template, strict or not; raises nothing for what it finds."""
        if not isinstance(document, (Invoice, Check, Summary)):
            raise TypeError(f"validate takes an Invoice, a Check or a Summary, not {type(document).__name__}")
        create = {"invoice": self._lib.invoiceprint_create_invoice_data, "check": self._lib.invoiceprint_create_check_data,
                  "summary": self._lib.invoiceprint_create_summary_data}[document.kind]
        with self._document(document, create) as filled:
            return rules.validate(self._live("the validation"), filled, document.kind, document.relax)

    def _validate(self, document, filled):
        """A strict document's errors raise DocumentError before anything is sent."""
        if not document.strict:
            return
        findings = rules.validate(self._live("the validation"), filled, document.kind, document.relax)
        errors = [f for f in findings if f.error]
        if errors:
            raise DocumentError("; ".join(f.reason for f in errors), findings)

    @staticmethod
    def _expect(document, kind, what):
        if not isinstance(document, kind):
            raise TypeError(f"{what} takes {kind.article} {kind.__name__}, not {type(document).__name__}")

    def _document(self, document, create):
        return _FilledDocument(self._lib, create(self._live("a document")), document)


def _can_gbk(character):
    try:
        character.encode("gbk")
        return True
    except UnicodeEncodeError:
        return False


class _FilledDocument:
    """A library document filled from a Python one, released when the block ends."""

    def __init__(self, lib, handle, document):
        if not handle:
            raise MemoryError("the library could not create a document")
        self._lib = lib
        self._handle = handle
        self._source = document

    def __enter__(self):
        lib, handle = self._lib, self._handle
        try:
            for key, value in self._source.values:
                self._set(lib.invoiceprint_document_set_value_utf8, handle, "values", key, value)
            for index, row in enumerate(self._source.rows):
                row_handle = lib.invoiceprint_document_new_row(handle)
                if not row_handle:
                    raise MemoryError("the library could not create a row")
                try:
                    for key, value in row:
                        self._set(lib.invoiceprint_row_set_value_utf8, row_handle, f"rows[{index}]", key, value)
                finally:
                    # The document takes the row over whatever happened to its values.
                    lib.invoiceprint_document_add_row(handle, row_handle)
            for number, value in self._source.properties:
                lib.invoiceprint_document_set_property(handle, number, value)
        except BaseException:
            lib.invoiceprint_document_release(handle)
            raise
        return handle

    def __exit__(self, kind, value, traceback):
        self._lib.invoiceprint_document_release(self._handle)
        return False

    @staticmethod
    def _set(function, handle, what, key, value):
        key_bytes, value_bytes = _utf8(what, key), _utf8(f"{what}[{key!r}]", value)
        if function(handle, key_bytes, value_bytes) != 1:
            bad = key if not all(_can_gbk(c) for c in key) else value
            raise _not_gbk(f"{what}[{key!r}]", bad)
