"""The jobs of a host through the package: captures equal to those of the C++ host, the check's
result, and the handlers with the library's own texts."""

import os
import subprocess
import sys
import textwrap

import pytest

import invoiceprint
from invoiceprint import Check, Invoice, InvoicePrinter, PrintError, Summary

from conftest import PACKAGE_DIR, SOURCE_DIR, TEMPLATE, example


@pytest.mark.parametrize("command, document, kind", [
    ("print", "invoice.json", Invoice),
    ("summary", "summary.json", Summary),
])
def test_example_jobs_match_the_cpp_host_byte_for_byte(capture, tool_capture, command, document, kind):
    progress = []
    invoiceprint.set_progress_handler(lambda sent, total: progress.append((sent, total)))
    with InvoicePrinter(f"LPT:{capture}", template=TEMPLATE) as printer:
        printer.initialize()
        job = kind.from_dict(example(document))
        (printer.print_invoice if kind is Invoice else printer.print_summary)(job)
    assert capture.read_bytes() == tool_capture(command, document)
    # After every 11-byte chunk of every page (three copies of the invoice), and only then.
    pages = [total for sent, total in progress if sent == total]
    assert len(pages) == (3 if kind is Invoice else 1)
    assert len(progress) == sum((total + 10) // 11 for total in pages)
    expected = [(min(sent, total), total) for total in pages for sent in range(11, total + 11, 11)]
    assert progress == expected


def test_a_check_that_splits_says_where_each_invoice_ends(capture):
    data = example("check-split.json")
    # A limit above 2147483647 fen reaches the library as the same 32 bits, read back unsigned.
    data["properties"]["SingleInvoiceLimit"] = 4294967295
    with InvoicePrinter(f"LPT:{capture}", template=TEMPLATE) as printer:
        result = printer.check(Check.from_dict(data))
    assert result.passed and bool(result)
    assert (result.error_code, result.message) == (0, "")
    assert result.breaks == (5,)
    assert result.invoices == ((0, 5), (6, 9))
    assert capture.read_bytes() == b""  # a check prints nothing


@pytest.mark.parametrize("properties, template, code, message", [
    ({"InvoicesRemaining": 1}, True, 7, "发票不足，需结帐"),
    ({"InvoicesRemaining": 50}, False, 1, "未加载打印模板"),
    ({"InvoicesRemaining": 50, "SingleInvoiceLimit": 5000, "IsRefund": 1}, True, 4, "单件商品的小计超出单张发票限额"),
    ({"InvoicesRemaining": 50, "CumulativeLimit": 100, "IsRefund": 1}, True, 5, "商品条目合计金额超出退票累计限额"),
])
def test_a_failed_check_is_a_result_with_the_library_text(capture, properties, template, code, message):
    data = example("check-split.json")
    data["properties"].update(properties)
    with InvoicePrinter(f"LPT:{capture}", template=TEMPLATE if template else None) as printer:
        result = printer.check(Check.from_dict(data))
    assert not result.passed and not result
    assert (result.error_code, result.message) == (code, message)
    assert result.invoices == ()


def test_the_operator_hears_of_a_failed_print_in_utf8_and_the_exception_carries_it():
    heard = []
    invoiceprint.set_operator_message_handler(lambda text, icon: heard.append((text, icon)))
    with InvoicePrinter(template=TEMPLATE) as printer:  # no device open
        with pytest.raises(PrintError) as failure:
            printer.print_invoice(Invoice.from_dict(example("invoice.json")))
        with pytest.raises(PrintError, match="初始化票据打印机失败"):
            printer.initialize()
    text = "打印失败！请检查票据打印机。\n\n如果出现错误指示灯闪烁，请重新启动票据打印机,然后重试"
    assert heard == [(text, 1), ("初始化票据打印机失败，请检查票据打印机的状态", 0)]
    assert failure.value.operator_message == text
    assert text in str(failure.value)


def test_a_handler_cleared_is_no_longer_called_and_the_library_tells_the_operator_itself():
    # In a child with no terminal, so the library's fallback writes to standard error and does
    # not wait for Enter.
    script = textwrap.dedent(f"""
        import sys
        sys.path.insert(0, {str(PACKAGE_DIR)!r})
        import invoiceprint
        heard = []
        invoiceprint.set_operator_message_handler(lambda text, icon: heard.append(text))
        invoiceprint.set_operator_message_handler(None)
        with invoiceprint.InvoicePrinter(template={str(TEMPLATE)!r}) as printer:
            try:
                printer.initialize()
            except invoiceprint.PrintError as failure:
                assert failure.operator_message is None
                assert heard == []
                print("refused")
        """)
    child = subprocess.run([sys.executable, "-c", script], stdin=subprocess.DEVNULL, capture_output=True,
                           env={**os.environ, "INVOICEPRINT_LIBRARY": invoiceprint.library_path()}, timeout=60,
                           start_new_session=True)
    assert child.returncode == 0, child.stderr.decode()
    assert child.stdout == b"refused\n"
    assert child.stderr.decode("utf-8") == "初始化票据打印机失败，请检查票据打印机的状态\n"


def test_a_handler_may_not_print_and_its_exception_comes_out_of_the_print():
    with InvoicePrinter(template=TEMPLATE) as printer:
        def prints_again(text, icon):
            printer.print_summary(Summary.from_dict(example("summary.json")))

        invoiceprint.set_operator_message_handler(prints_again)
        with pytest.raises(invoiceprint.InvoicePrintError, match="print_summary from inside a handler"):
            printer.initialize()

        invoiceprint.set_operator_message_handler(lambda text, icon: printer.release())
        with pytest.raises(invoiceprint.InvoicePrintError, match="release from inside a handler"):
            printer.initialize()
        assert not printer.released

        def fails(text, icon):
            raise KeyError("the dialog could not be shown")

        invoiceprint.set_operator_message_handler(fails)
        with pytest.raises(KeyError, match="could not be shown"):
            printer.initialize()
        # The printer is still usable afterwards.
        assert printer.template_loaded


def test_the_readme_example_prints_what_the_cpp_example_prints(tmp_path):
    host = os.environ.get("INVOICEPRINT_INVOICE_HOST")
    if not host:
        pytest.skip("INVOICEPRINT_INVOICE_HOST is not set")
    ours, theirs = tmp_path / "python.prn", tmp_path / "cpp.prn"
    ours.write_bytes(b"")
    theirs.write_bytes(b"")
    subprocess.run([host, f"LPT:{theirs}", str(TEMPLATE), invoiceprint.library_path()], check=True, timeout=120)
    environment = {**os.environ, "PYTHONPATH": str(PACKAGE_DIR), "INVOICEPRINT_LIBRARY": invoiceprint.library_path()}
    subprocess.run([sys.executable, str(SOURCE_DIR / "examples" / "python_host.py"), f"LPT:{ours}", str(TEMPLATE)],
                   check=True, timeout=120, env=environment, stdin=subprocess.DEVNULL)
    assert ours.read_bytes() == theirs.read_bytes() != b""
