"""The printer's state and its confirmation of each page, through the package, against a printer
that answers as an ESC/POS printer does on a pseudo-terminal and on TCP (answering.py)."""

import time

import pytest

import invoiceprint
from answering import AnsweringPrinter, STATUS_REQUESTS, PAGE_REQUEST
from conftest import TEMPLATE, example

LINES = ["pty", "tcp"]
NOT_SENT = "，未发送打印内容"


def invoice():
    return invoiceprint.Invoice.from_dict(example("invoice.json"))


def unconfirmed_job(tmp_path):
    capture = tmp_path / "plain.prn"
    capture.write_bytes(b"")
    with invoiceprint.InvoicePrinter(f"LPT:{capture}", template=TEMPLATE) as printer:
        printer.print_invoice(invoice())
        assert not printer.confirmed
    return capture.read_bytes()


@pytest.mark.parametrize("line", LINES)
def test_every_printer_and_setting(line, tmp_path):
    messages = []
    invoiceprint.set_operator_message_handler(lambda text, icon: messages.append(text))
    job = unconfirmed_job(tmp_path)
    cases = [
        # what, printer, confirm, error (None: printed), confirmed, the bytes the printer got
        ("a good printer", {}, "on", None, True, None),
        ("off", {}, "off", None, False, job),
        ("never answers, auto", {"answers": False}, "auto", None, False, STATUS_REQUESTS[:3] + job),
        ("never answers, on", {"answers": False}, "on", "打印机没有应答状态查询" + NOT_SENT, False, STATUS_REQUESTS[:3]),
        ("paper out", {"paper_out": True}, "auto", "打印机缺纸" + NOT_SENT, False, STATUS_REQUESTS),
        ("cover open", {"cover_open": True}, "on", "打印机上盖打开" + NOT_SENT, False, STATUS_REQUESTS),
        ("stops reading after 400 bytes", {"stall_after": 400}, "auto", "打印机未确认第1联已打印", False, None),
    ]
    for what, behaviour, mode, error, confirmed, wire in cases:
        with AnsweringPrinter(line, **behaviour) as device:
            with invoiceprint.InvoicePrinter(device.name, template=TEMPLATE, confirm=mode) as printer:
                assert printer.confirm == mode
                start = time.monotonic()
                if error is None:
                    printer.print_invoice(invoice())
                else:
                    with pytest.raises(invoiceprint.PrintError) as raised:
                        printer.print_invoice(invoice())
                    assert raised.value.operator_message == error, what
                    assert messages[-1:] == [error] and len(messages) == 1, what
                messages.clear()
                # The paced send, the page's bound (2 s + 50 ms every 11 bytes) and the questions.
                assert time.monotonic() - start < 2 * (2 + len(job) * 0.05 / 11) + 6.5, what
                assert printer.confirmed is confirmed, what
            received = device.received()
        if wire is not None:
            assert received == wire, what
        elif confirmed:
            assert received.startswith(STATUS_REQUESTS) and received.endswith(PAGE_REQUEST), what
            assert received.replace(PAGE_REQUEST, b"")[len(STATUS_REQUESTS):] == job, what
        else:
            assert len(received) == 400, what


@pytest.mark.parametrize("line", LINES)
def test_status(line):
    with AnsweringPrinter(line) as device, invoiceprint.InvoicePrinter(device.name) as printer:
        state = printer.status()
        assert state == invoiceprint.PrinterStatus(True, False, False, False, False, b"\x12\x12\x12\x12")
        assert state.ready
    with AnsweringPrinter(line, paper_out=True) as device, invoiceprint.InvoicePrinter(device.name) as printer:
        state = printer.status()
        assert (state.online, state.paper_out, bool(state), state.raw) == (False, True, False, b"\x1a\x32\x12\x72")
    with AnsweringPrinter(line, answers=False) as device, invoiceprint.InvoicePrinter(device.name) as printer:
        assert printer.status() is None


def test_the_setting_refuses_other_values_and_a_file_cannot_answer(capture):
    invoiceprint.set_operator_message_handler(lambda text, icon: None)
    with invoiceprint.InvoicePrinter(f"LPT:{capture}", template=TEMPLATE) as printer:
        assert printer.confirm == "off"
        for bad in ("yes", "", None, 1):
            with pytest.raises(ValueError):
                printer.confirm = bad
        assert printer.confirm == "off"
        # A file has no way back: nothing is asked, nothing answers.
        assert printer.status() is None
        printer.confirm = "auto"
        printer.print_invoice(invoice())
        assert not printer.confirmed
        job = capture.read_bytes()
        assert job and STATUS_REQUESTS[:2] not in job
        printer.confirm = "on"
        with pytest.raises(invoiceprint.PrintError) as raised:
            printer.print_invoice(invoice())
        assert raised.value.operator_message == "打印机没有应答状态查询" + NOT_SENT
    with pytest.raises(ValueError):
        invoiceprint.InvoicePrinter(confirm="always")
