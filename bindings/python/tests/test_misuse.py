"""Misuse raises with a message that says what was wrong, and never takes the interpreter down."""

import pytest

import invoiceprint
from invoiceprint import Check, Invoice, InvoicePrintError, InvoicePrinter, Summary

from conftest import TEMPLATE, example


def test_a_released_printer_refuses_everything():
    printer = InvoicePrinter()
    printer.release()
    printer.release()  # twice is harmless
    assert printer.released
    for use in (lambda: printer.initialize(), lambda: printer.check(Check()), lambda: printer.is_open,
                lambda: printer.print_invoice(Invoice()), lambda: printer.load_template(TEMPLATE),
                lambda: printer.command(3)):
        with pytest.raises(InvoicePrintError, match="released"):
            use()


def test_leaving_the_context_releases_the_printer(capture):
    with InvoicePrinter(f"LPT:{capture}") as printer:
        assert printer.is_open
    with pytest.raises(InvoicePrintError, match="released"):
        printer.feed(1)


@pytest.mark.parametrize("call, document", [
    ("print_summary", Invoice()),
    ("print_invoice", Summary()),
    ("print_invoice", Check()),
    ("check", Invoice()),
    ("check", {"rows": []}),
])
def test_a_document_of_the_wrong_kind_is_refused(call, document):
    with InvoicePrinter() as printer:
        with pytest.raises(TypeError, match=f"{call} takes (a|an) "):
            getattr(printer, call)(document)


@pytest.mark.parametrize("make, message", [
    (lambda: Invoice({"开票人": "张三😀"}), r"'😀' \(U\+1F600\).*GBK"),
    (lambda: Invoice({"😀": "x"}), r"'😀'"),
    (lambda: Invoice(rows=[{"名称": "笔", "金额": "1.00"}, {"名称": "pen 🖊"}]), r"rows\[1\]\['名称'\].*U\+1F58A"),
    (lambda: Summary({"纳税单位": "\udc80"}), "not a valid text"),
])
def test_text_gbk_cannot_hold_is_refused_before_anything_prints(capture, make, message):
    document = make()
    with InvoicePrinter(f"LPT:{capture}", template=TEMPLATE) as printer:
        with pytest.raises(ValueError, match=message):
            (printer.print_summary if isinstance(document, Summary) else printer.print_invoice)(document)
        with pytest.raises(ValueError, match="U\\+1F600"):
            printer.print_line("test 😀")
    assert capture.read_bytes() == b""


@pytest.mark.parametrize("make, error, message", [
    (lambda: Invoice({"合计小写": 12.5}), TypeError, "amounts are texts"),
    (lambda: Invoice({"开票人": None}), TypeError, "a text is expected"),
    (lambda: Invoice({"开票人": "a\0b"}), ValueError, "NUL"),
    (lambda: Invoice(rows={"名称": "x"}), TypeError, "must be a dict"),
    (lambda: Invoice(properties={"SummaryKind": 1}), ValueError, "not a property of an invoice"),
    (lambda: Check(properties={15: 1}), ValueError, "not a property of a check"),
    (lambda: Check(properties={"InvoicesRemaining": "50"}), TypeError, "an integer is expected"),
    (lambda: Check(properties={"CumulativeLimit": 1 << 32}), ValueError, "32 bits"),
])
def test_documents_refuse_what_the_library_cannot_take(make, error, message):
    with pytest.raises(error, match=message):
        make()


def test_devices_and_templates_that_fail_say_so(tmp_path):
    with pytest.raises(invoiceprint.DeviceError, match="^cannot open the device lpt1: not a device name: the prefix is case-sensitive; write LPT1$"):
        with InvoicePrinter("lpt1"):
            pass
    with pytest.raises(invoiceprint.TemplateError, match="did not load"):
        with InvoicePrinter(template=tmp_path / "missing.ini"):
            pass
    with InvoicePrinter() as printer:
        for code, use in ((0, r"open\(\)"), (6, r"print_line\(\)"), (8, r"load_template\(\)")):
            with pytest.raises(ValueError, match=f"command {code} takes a text: use {use}"):
                printer.command(code, 12345)  # never an address for the library to read
        assert printer.command(12) == 1  # outside the table: does nothing
        with pytest.raises(invoiceprint.PrintError, match="the feed failed"):
            printer.feed(3)  # no device open
        with pytest.raises(ValueError, match="0..255"):
            printer.feed(256)


def test_a_non_callable_handler_is_refused():
    with pytest.raises(TypeError, match="callable"):
        invoiceprint.set_operator_message_handler("show")
    with pytest.raises(TypeError, match="callable"):
        invoiceprint.set_progress_handler(42)


def test_the_library_is_the_one_named_and_cannot_be_changed_once_loaded(tmp_path):
    path = invoiceprint.library_path()
    invoiceprint.use_library(path)  # the same one again is fine
    with pytest.raises(InvoicePrintError, match="already loaded"):
        invoiceprint.use_library(tmp_path / "libinvoiceprint.so.1")


def test_a_library_that_cannot_be_found_is_a_clear_error(tmp_path):
    import subprocess
    import sys

    from conftest import PACKAGE_DIR

    script = (f"import sys; sys.path.insert(0, {str(PACKAGE_DIR)!r}); import invoiceprint\n"
              "try:\n    invoiceprint.InvoicePrinter()\n    print('loaded', invoiceprint.library_path())\n"
              "except invoiceprint.InvoicePrintError as error:\n    print(error)\n")
    missing = tmp_path / "missing" / "libinvoiceprint.so.1"
    child = subprocess.run([sys.executable, "-c", script], capture_output=True, timeout=60,
                           env={"INVOICEPRINT_LIBRARY": str(missing), "PATH": "/usr/bin:/bin"})
    assert child.returncode == 0, child.stderr.decode()
    out = child.stdout.decode()
    if out.startswith("loaded"):
        pytest.skip("the library is installed where the system finds it by name")
    assert out.startswith("cannot load the invoice-printing library: ") and str(missing) in out
    assert "set INVOICEPRINT_LIBRARY or call invoiceprint.use_library(PATH)" in out
