"""Chinese tax invoices and summary reports on ESC/POS bill printers, through libinvoiceprint.

    import invoiceprint

    invoiceprint.set_operator_message_handler(lambda text, icon: show_dialog(text))
    with invoiceprint.InvoicePrinter("COM:/dev/ttyUSB0", template="invoice.ini") as printer:
        printer.initialize()
        result = printer.check(invoiceprint.Check(rows, {"SingleInvoiceLimit": 1000000, ...}))
        if result.passed:
            printer.print_invoice(invoiceprint.Invoice(values, rows))

Texts are str (the package hands them to the library in GBK); amounts are texts ("12.50").
Documents are strict: a value in no accepted form raises DocumentError when the document is made,
and a document that would print a wrong tax invoice when it is printed; strict=False opts out.

Threads: everything may be used from any thread. Printers on different devices print at the same
time (the library lets go of the interpreter while it prints); calls of one printer wait for each
other, so two jobs never mix their bytes on its device, and a release waits for a call under way.
A template load waits for the checks and prints in progress on every printer and holds new ones
until it is done. A check's result, breaks included, is its own even while other threads check.
Handlers are called on the thread that prints (see set_operator_message_handler).
"""

from ._library import library_path, use_library
from .documents import Check, Invoice, Summary
from .errors import DeviceError, DocumentError, InvoicePrintError, PrintError, TemplateError
from .handlers import set_operator_message_handler, set_progress_handler
from .printer import CheckResult, InvoicePrinter, PrinterStatus
from .rules import Finding

__all__ = [
    "Check", "CheckResult", "DeviceError", "DocumentError", "Finding", "Invoice", "InvoicePrintError", "InvoicePrinter",
    "PrintError", "PrinterStatus",
    "Summary", "TemplateError", "library_path", "set_operator_message_handler", "set_progress_handler",
    "use_library",
]
__version__ = "1.1.0"
