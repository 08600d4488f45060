"""Finding libinvoiceprint and declaring its C interface (invoiceprint.h) to ctypes.

The library is looked for, in this order: the path given to use_library() or to the first
InvoicePrinter(library=...); next to this package; where `cmake --install` put it beside the
package (the relative path recorded in _install.py); the environment variable
INVOICEPRINT_LIBRARY; and finally by its name, through the system's library path.
"""

import ctypes
import os
import threading
from pathlib import Path

from .errors import InvoicePrintError

SONAME = "libinvoiceprint.so.1"
ENVIRONMENT_VARIABLE = "INVOICEPRINT_LIBRARY"

_lock = threading.Lock()
_loaded = None  # (path, ctypes.CDLL)
_requested = None

_P = ctypes.c_void_p
_S = ctypes.c_char_p
_I = ctypes.c_int

class Status(ctypes.Structure):
    """invoiceprint_status of invoiceprint.h."""
    _fields_ = [("online", ctypes.c_int), ("paper_out", ctypes.c_int), ("paper_near_end", ctypes.c_int),
                ("cover_open", ctypes.c_int), ("error", ctypes.c_int), ("raw", ctypes.c_ubyte * 4)]


OPERATOR_MESSAGE_HANDLER = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int)
PROGRESS_HANDLER = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int, ctypes.c_int)

# name: (result, argument types)
_PROTOTYPES = {
    "invoiceprint_create": (_P, []),
    "invoiceprint_release": (None, [_P]),
    "invoiceprint_is_command_supported": (_I, [_P, _I]),
    "invoiceprint_execute_command": (_I, [_P, _I, ctypes.c_ssize_t, _I]),
    "invoiceprint_execute_text_command": (_I, [_P, _I, _S, _I]),
    "invoiceprint_execute_text_command_utf8": (_I, [_P, _I, _S, _I]),
    "invoiceprint_get_error_code": (_I, [_P]),
    "invoiceprint_get_device_error_text": (_S, [_P]),
    "invoiceprint_get_device_error_text_utf8": (_S, [_P]),
    "invoiceprint_get_error_text": (_S, [_P]),
    "invoiceprint_get_error_text_utf8": (_S, [_P]),
    "invoiceprint_get_template_filter": (_S, [_P]),
    "invoiceprint_create_check_data": (_P, [_P]),
    "invoiceprint_create_invoice_data": (_P, [_P]),
    "invoiceprint_create_summary_data": (_P, [_P]),
    "invoiceprint_document_release": (None, [_P]),
    "invoiceprint_document_clear": (_I, [_P]),
    "invoiceprint_document_get_row_count": (_I, [_P]),
    "invoiceprint_document_set_value": (_I, [_P, _S, _S]),
    "invoiceprint_document_set_value_utf8": (_I, [_P, _S, _S]),
    "invoiceprint_document_set_property": (_I, [_P, _I, _I]),
    "invoiceprint_document_is_invoice_break": (_I, [_P, _I]),
    "invoiceprint_document_new_row": (_P, [_P]),
    "invoiceprint_row_set_value": (_I, [_P, _S, _S]),
    "invoiceprint_row_set_value_utf8": (_I, [_P, _S, _S]),
    "invoiceprint_document_add_row": (_I, [_P, _P]),
    "invoiceprint_check_invoice": (_I, [_P, _P]),
    "invoiceprint_print_invoice": (_I, [_P, _P]),
    "invoiceprint_print_summary": (_I, [_P, _P]),
    "invoiceprint_set_confirmation": (_I, [_P, _I]),
    "invoiceprint_get_confirmation": (_I, [_P]),
    "invoiceprint_get_job_outcome": (_I, [_P]),
    "invoiceprint_query_status": (_I, [_P, ctypes.POINTER(Status)]),
    "invoiceprint_set_operator_message_handler": (None, [OPERATOR_MESSAGE_HANDLER, _P]),
    "invoiceprint_set_operator_message_handler_utf8": (None, [OPERATOR_MESSAGE_HANDLER, _P]),
    "invoiceprint_set_progress_handler": (None, [PROGRESS_HANDLER, _P]),
    "invoiceprint_rules_create": (_P, []),
    "invoiceprint_rules_release": (None, [_P]),
    "invoiceprint_rules_check_value_utf8": (_I, [_P, _I, _I, _S, _S]),
    "invoiceprint_rules_value_utf8": (_S, [_P]),
    "invoiceprint_rules_reason_utf8": (_S, [_P]),
    "invoiceprint_rules_validate": (_I, [_P, _P, _P, _I, _I]),
    "invoiceprint_rules_finding_count": (_I, [_P]),
    "invoiceprint_rules_finding_is_error": (_I, [_P, _I]),
    "invoiceprint_rules_finding_row": (_I, [_P, _I]),
    "invoiceprint_rules_finding_rule": (_S, [_P, _I]),
    "invoiceprint_rules_finding_key_utf8": (_S, [_P, _I]),
    "invoiceprint_rules_finding_reason_utf8": (_S, [_P, _I]),
}


def use_library(path):
    """Names the library to load. Takes effect only before the library is first used."""
    global _requested
    with _lock:
        if _loaded is not None and Path(os.fspath(path)).resolve() != Path(_loaded[0]).resolve():
            raise InvoicePrintError(f"the library is already loaded from {_loaded[0]}")
        _requested = os.fspath(path)


def library_path():
    """The path of the loaded library (loading it if need be)."""
    return _load()[0]


def lib():
    """The loaded library with its functions declared."""
    return _load()[1]


def _candidates():
    if _requested is not None:
        yield _requested, True
        return
    here = Path(__file__).resolve().parent
    yield str(here / SONAME), False
    try:
        from . import _install  # written by cmake --install
        yield str((here / _install.LIBRARY_FROM_PACKAGE).resolve()), False
    except ImportError:
        pass
    environment = os.environ.get(ENVIRONMENT_VARIABLE)
    if environment:
        yield environment, True
    yield SONAME, True


def _load():
    global _loaded
    with _lock:
        if _loaded is not None:
            return _loaded
        tried = []
        for candidate, named in _candidates():
            # A place beside the package that holds nothing is not worth reporting.
            if not named and not os.path.exists(candidate):
                continue
            try:
                handle = ctypes.CDLL(candidate)
            except OSError as error:
                tried.append(str(error))
                continue
            _declare(handle, candidate)
            _loaded = (candidate, handle)
            return _loaded
        raise InvoicePrintError(
            "cannot load the invoice-printing library: " + ("; ".join(tried) or f"{SONAME} not found")
            + f" (set {ENVIRONMENT_VARIABLE} or call invoiceprint.use_library(PATH))")


def _declare(handle, path):
    for name, (result, arguments) in _PROTOTYPES.items():
        try:
            function = getattr(handle, name)
        except AttributeError:
            raise InvoicePrintError(
                f"{path} has no {name}: it is older than this package (it lacks the C interface "
                "of version INVOICEPRINT_1.1 and the document rules of 1.1.0)") from None
        function.restype = result
        function.argtypes = arguments
