"""What a job's result says through the package: a job that has nothing to print, or whose printer
goes away part way, raises PrintError with the operator's one message, and the printer got exactly
the bytes it took; a document of more rows than the records hold is refused; a host's text never
reaches the printer as a command. The printers are real: a capture file, a pseudo-terminal and a
TCP socket that take the first N bytes of a job and then go away."""

import os
import socket
import struct
import subprocess
import sys
import textwrap
import threading

import pytest

import invoiceprint
from invoiceprint import Check, Invoice, InvoicePrinter, PrintError, Summary

from conftest import PACKAGE_DIR

NO_TEMPLATE = "未加载打印模板!"
NO_COPIES = "打印模板的发票联数为0!"
TOO_MANY_ITEMS = "发票商品条目超过100条!"
SEND_FAILED = "打印失败！请检查票据打印机。\n\n如果出现错误指示灯闪烁，请重新启动票据打印机,然后重试"

PREAMBLE = b"\x1c\x53\x00\x00\x1b\x33\x1e\x1b\x21\x01"
CUT = b"\x1d\x56\x42\x18"
FEED = b"\x1b\x4a\x90"
LEAD = b"\x1b\x4a\x6c"


def form(copies):
    """A small form: the payer on the first row, the items below; a summary of the taxpayer."""
    text = ("[发票属性]\n标题=小票\n是否打印标题=0\n送撕纸线偏移量=24\n撕纸前进纸量=144\n发票宽度=32\n行间距=30\n"
            f"发票联数={copies}\n[付款单位]\n列=0\n行=1\n行数=1\n宽度=32\n"
            "[项目明细]\n列=0\n行=2\n最大打印行数=6\n商名称宽度=12\n数量宽度=4\n单价宽度=6\n金额宽度=6\n"
            "+++end\n[发票汇总]\n[单位名称]\n列=0\n行=1\n行数=1\n宽度=32\n+++end\n[发票汇总]\n+++end\n")
    return text.replace("\n", "\r\n").encode("gbk")


def item(name, amount="2.50"):
    return {"名称": name, "数量": "1", "单价": amount, "金额": amount}


# The library's jobs on the smallest documents, read laxly: the rules would refuse them (no number,
# date, fiscal code or machine number; an empty report) before the job that these tests watch.
INVOICE = Invoice(values={"付款方名称": "个人"}, rows=[item("胶水")], strict=False)
SUMMARY = Summary(values={"纳税单位": "示例商贸"}, strict=False)
INVOICE_WIRE = PREAMBLE + CUT + ("个人\n \n胶水" + " " * 9 + "1    2.50   2.50\n").encode("gbk") + FEED
SUMMARY_WIRE = LEAD + PREAMBLE + CUT + "示例商贸\n".encode("gbk") + FEED


@pytest.fixture
def heard():
    messages = []
    invoiceprint.set_operator_message_handler(lambda text, icon: messages.append((text, icon)))
    return messages


@pytest.fixture
def template(tmp_path):
    def write(copies):
        path = tmp_path / f"form-{copies}.ini"
        path.write_bytes(form(copies))
        return path
    return write


def run(device, template, job):
    """The job's result: None when it printed, else the PrintError's operator message."""
    with InvoicePrinter(device, template=template) as printer:
        try:
            (printer.print_invoice if isinstance(job, Invoice) else printer.print_summary)(job)
        except PrintError as failure:
            return failure.operator_message
    return None


class GoneAfter:
    """A printer that takes the first `limit` bytes of a job and goes away (closes the line,
    resets the connection); with limit None it takes everything until the host hangs up."""

    def __init__(self, kind, limit):
        self.kind, self.limit, self.bytes = kind, limit, b""
        if kind == "pty":
            self._fd, slave = os.openpty()
            self._slave = slave  # held until the job is over, so the reader sees no hang-up before it
            self.device = "COM:" + os.ttyname(slave)
        else:
            self._listener = socket.create_server(("127.0.0.1", 0))
            self.device = f"LPT:tcp://127.0.0.1:{self._listener.getsockname()[1]}"
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _take(self, read):
        while self.limit is None or len(self.bytes) < self.limit:
            want = 4096 if self.limit is None else self.limit - len(self.bytes)
            try:
                chunk = read(want)
            except OSError:  # EIO: the host closed the line
                return
            if not chunk:
                return
            self.bytes += chunk

    def _serve(self):
        if self.kind == "pty":
            self._take(lambda n: os.read(self._fd, n))
            os.close(self._fd)
            return
        self._listener.settimeout(30)
        while True:
            # The device's probe connects and sends nothing; the job is the first connection
            # that sends something.
            connection, _ = self._listener.accept()
            connection.settimeout(30)
            if connection.recv(1, socket.MSG_PEEK):
                break
            connection.close()
        self._take(connection.recv)
        if self.limit is not None:
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        connection.close()
        self._listener.close()

    def finish(self):
        if self.kind == "pty":
            os.close(self._slave)
        self._thread.join(timeout=60)
        assert not self._thread.is_alive()
        return self.bytes


def test_with_no_template_in_the_process_nothing_is_sent(tmp_path):
    # In a child that has loaded nothing; then after a load that fails.
    capture = tmp_path / "capture.prn"
    broken = tmp_path / "broken.ini"
    broken.write_bytes(b"[x]\r\n")
    script = textwrap.dedent(f"""
        import sys
        sys.path.insert(0, {str(PACKAGE_DIR)!r})
        import invoiceprint
        from invoiceprint import Invoice, InvoicePrinter, PrintError, Summary
        heard = []
        invoiceprint.set_operator_message_handler(lambda text, icon: heard.append(text))
        for attempt in ("none", "failed"):
            if attempt == "failed":
                with InvoicePrinter() as loader:
                    try:
                        loader.load_template({str(broken)!r})
                    except invoiceprint.InvoicePrintError:
                        pass
            for job in (Invoice(values={{"付款方名称": "个人"}}, strict=False), Summary(strict=False)):
                open({str(capture)!r}, "wb").close()
                with InvoicePrinter("LPT:" + {str(capture)!r}) as printer:
                    try:
                        (printer.print_invoice if isinstance(job, Invoice) else printer.print_summary)(job)
                        print("printed")
                    except PrintError as failure:
                        print(attempt, failure.operator_message, heard.pop(), heard, len(open({str(capture)!r}, "rb").read()))
        """)
    child = subprocess.run([sys.executable, "-c", script], stdin=subprocess.DEVNULL, capture_output=True,
                           env={**os.environ, "INVOICEPRINT_LIBRARY": invoiceprint.library_path()}, timeout=60)
    assert child.returncode == 0, child.stderr.decode()
    line = f"{NO_TEMPLATE} {NO_TEMPLATE} [] 0"
    assert child.stdout.decode().splitlines() == [f"none {line}", f"none {line}", f"failed {line}",
                                                  f"failed {line}"]


def test_a_template_of_no_copies_prints_no_invoice_and_says_so(capture, template, heard):
    assert run(f"LPT:{capture}", template(0), INVOICE) == NO_COPIES
    assert heard == [(NO_COPIES, 1)]
    assert capture.read_bytes() == b""
    # A summary has no copies to count.
    assert run(f"LPT:{capture}", template(0), SUMMARY) is None
    assert capture.read_bytes() == SUMMARY_WIRE


def test_the_whole_jobs_on_a_capture_file(capture, template, heard):
    assert run(f"LPT:{capture}", template(1), INVOICE) is None
    assert capture.read_bytes() == INVOICE_WIRE
    assert heard == []


@pytest.mark.parametrize("kind", ["pty", "tcp"])
@pytest.mark.parametrize("job, wire, limit", [
    (INVOICE, INVOICE_WIRE, 5),                       # in the preamble
    (INVOICE, INVOICE_WIRE, 12),                      # in the first cut
    (INVOICE, INVOICE_WIRE, len(INVOICE_WIRE) - 3),   # the page out, not the final feed
    (INVOICE, INVOICE_WIRE, None),                    # the whole job
    (SUMMARY, SUMMARY_WIRE, 1),                       # in the summary's lead feed
], ids=["preamble", "first-cut", "before-final-feed", "whole", "summary-lead"])
# (A printer that goes while taking bytes of the last write is found only when it goes within the
# pause the library gives the job's end, which a loaded machine does not promise this thread; the
# engine's tests show those bytes one by one.)
def test_a_printer_gone_part_way_fails_the_job_with_one_message(template, heard, kind, job, wire, limit):
    printer = GoneAfter(kind, limit)
    message = run(printer.device, template(1), job)
    received = printer.finish()
    if limit is None:
        assert (message, heard, received) == (None, [], wire)
    else:
        assert (message, heard, received) == (SEND_FAILED, [(SEND_FAILED, 1)], wire[:limit])


def check_of(rows):
    return Check(rows=rows, properties={"SingleInvoiceLimit": 100000, "CumulativeLimit": 100000000,
                                        "InvoicesRemaining": 100}, strict=False)


def test_more_rows_than_the_records_hold_are_refused(capture, template, heard):
    hundred = [item("纸", "1.00")] * 100
    over = hundred + [item("贵重品", "99999.00")]
    with InvoicePrinter(template=template(1)) as printer:
        passed = printer.check(check_of(hundred))
        refused = printer.check(check_of(over))
    assert passed.passed and passed.breaks == tuple(range(5, 100, 6))
    assert (refused.passed, refused.error_code, refused.message, refused.breaks) == (False, 3, "商品数目非法", ())
    with InvoicePrinter() as printer:  # no template loaded by this object: that is said first
        assert printer.check(check_of(over)).error_code == 1
    assert run(f"LPT:{capture}", template(1), Invoice(rows=over, strict=False)) == TOO_MANY_ITEMS
    assert heard == [(TOO_MANY_ITEMS, 1)]
    assert capture.read_bytes() == b""


def test_control_bytes_in_a_document_print_as_spaces(capture, template, heard):
    invoice = Invoice(values={"付款方名称": "个人\x1bp0AA"}, rows=[item("胶水\x1dVA\x01")], strict=False)
    assert run(f"LPT:{capture}", template(1), invoice) is None
    page = "个人 p0AA\n \n胶水 VA      1    2.50   2.50\n".encode("gbk")
    assert capture.read_bytes() == PREAMBLE + CUT + page + FEED
    assert heard == []
