"""Several printers at once from Python threads: checks, prints and document work on every
thread, with template loads in between, give what one thread gets, and row handles that the
library no longer holds are refused. The prints go to printers on pseudo-terminals, which take a
job at a printer's pace (a capture file is written at once), so that the threads meet while a job
is under way."""

import threading

import invoiceprint
from invoiceprint import Check, Invoice, InvoicePrinter
from invoiceprint import _library

from answering import AnsweringPrinter
from conftest import TEMPLATE, example

THREADS = 4
CHECKS = 25
DEADLINE_S = 120


def _check_document():
    return Check.from_dict(example("check-split.json"))


def _invoice():
    invoice = Invoice.from_dict(example("invoice.json"))
    invoice.properties = [(1, 2)]  # CopyMode 2: one copy, so a job takes a second or two
    return invoice


def _run(targets):
    """Runs each target on its own thread; every thread must end before the deadline."""
    errors = []

    def guarded(target):
        try:
            target()
        except BaseException as error:  # noqa: B902 - reported below
            errors.append(error)

    threads = [threading.Thread(target=guarded, args=(target,), daemon=True) for target in targets]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(DEADLINE_S)
    assert not any(thread.is_alive() for thread in threads), "a thread did not finish"
    assert errors == []


def test_printers_on_threads_give_what_one_thread_gets(tmp_path):
    # One thread alone first.
    alone = tmp_path / "alone.prn"
    alone.write_bytes(b"")
    with InvoicePrinter(f"LPT:{alone}", template=TEMPLATE) as printer:
        expected = printer.check(_check_document())
        printer.print_invoice(_invoice())
    assert expected.passed and expected.breaks == (5,)
    expected_bytes = alone.read_bytes()

    results = {index: [] for index in range(THREADS)}
    stop = threading.Event()

    def worker(index):
        def run():
            with AnsweringPrinter("pty", answers=False) as line:
                with InvoicePrinter(line.name, template=TEMPLATE) as printer:
                    for _ in range(CHECKS):
                        results[index].append(printer.check(_check_document()))
                    printer.print_invoice(_invoice())
                assert line.received() == expected_bytes
        return run

    def loader():
        # The same template over and over: a load must never tear a check or a print under way.
        with InvoicePrinter() as printer:
            while not stop.is_set():
                printer.load_template(TEMPLATE)
                stop.wait(0.05)

    workers = [worker(index) for index in range(THREADS)]

    def all_workers_then_stop():
        try:
            _run(workers)
        finally:
            stop.set()

    _run([all_workers_then_stop, loader])
    for index in range(THREADS):
        assert results[index] == [expected] * CHECKS


def test_one_printer_shared_by_threads_prints_whole_jobs_one_after_another(capture):
    with InvoicePrinter(f"LPT:{capture}", template=TEMPLATE) as printer:
        printer.print_invoice(_invoice())
    one_job = capture.read_bytes()
    with AnsweringPrinter("pty", answers=False) as line:
        with InvoicePrinter(line.name, template=TEMPLATE) as printer:
            _run([lambda: printer.print_invoice(_invoice()) for _ in range(3)])
        assert line.received() == one_job * 3


def test_a_release_on_another_thread_waits_for_the_print_under_way(capture):
    with InvoicePrinter(f"LPT:{capture}", template=TEMPLATE) as printer:
        printer.print_invoice(_invoice())
    alone = capture.read_bytes()
    line = AnsweringPrinter("pty", answers=False)
    printer = InvoicePrinter(line.name, template=TEMPLATE)
    printer.__enter__()
    started = threading.Event()
    invoiceprint.set_progress_handler(lambda sent, total: started.set())
    errors = []

    def print_job():
        try:
            printer.print_invoice(_invoice())
        except BaseException as error:  # noqa: B902 - reported below
            errors.append(error)

    job = threading.Thread(target=print_job, daemon=True)
    job.start()
    assert started.wait(DEADLINE_S)
    printer.release()
    # The job was whole when the release closed the device.
    with line:
        assert line.received() == alone
    job.join(DEADLINE_S)
    assert not job.is_alive() and errors == []
    try:
        printer.print_invoice(_invoice())
    except invoiceprint.InvoicePrintError as error:
        assert "released" in str(error)
    else:
        raise AssertionError("a released printer printed")


def test_row_handles_the_library_no_longer_holds_are_refused():
    """Through the C functions themselves, as a host of its own over ctypes calls them: each
    refused call here was a use of freed memory when the library trusted the handle."""
    lib = _library.lib()
    printer = lib.invoiceprint_create()
    document = lib.invoiceprint_create_invoice_data(printer)
    other = lib.invoiceprint_create_invoice_data(printer)
    row = lib.invoiceprint_document_new_row(document)
    assert lib.invoiceprint_row_set_value_utf8(row, "名称".encode(), "笔".encode()) == 1
    assert lib.invoiceprint_document_add_row(document, row) == 1
    assert lib.invoiceprint_document_add_row(document, row) == 0
    assert lib.invoiceprint_row_set_value_utf8(row, b"k", b"v") == 0
    orphan = lib.invoiceprint_document_new_row(other)
    lib.invoiceprint_document_release(other)
    assert lib.invoiceprint_document_add_row(document, orphan) == 0
    assert lib.invoiceprint_row_set_value(orphan, b"k", b"v") == 0
    assert lib.invoiceprint_document_get_row_count(document) == 1
    lib.invoiceprint_document_release(document)
    lib.invoiceprint_release(printer)
