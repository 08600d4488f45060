"""The library's document rules through the package: strict by default, the shared table of values
read the same as through the C and C++ interfaces and invoice-print, the validation before a print,
and the lax reading on request."""

from pathlib import Path
import re

import pytest

import invoiceprint
from invoiceprint import Check, DocumentError, Invoice, InvoicePrinter, Summary

from conftest import SOURCE_DIR, TEMPLATE, example

_BYTE = re.compile(r"<([0-9A-F]{2})>")


def _table():
    rows = []
    for line in (SOURCE_DIR / "tests" / "data" / "rule-cases.tsv").read_text(encoding="utf-8").splitlines():
        if line.startswith("#") or not line:
            continue
        kind, row, key, value, outcome, read, reason = line.split("\t")
        decode = lambda text: _BYTE.sub(lambda m: chr(int(m.group(1), 16)), text)
        rows.append(pytest.param(kind, int(row), key, decode(value), outcome, decode(read), reason, id=line[:60]))
    return rows


_CLASSES = {"invoice": Invoice, "check": Check, "summary": Summary}


def _document(kind, row, key, value, **options):
    values = {key: value} if row == 0 else {}
    rows = [{} for _ in range(row - 1)] + [{key: value}] if row > 0 else []
    return _CLASSES[kind](values=values, rows=rows, **options)


@pytest.mark.parametrize("kind, row, key, value, outcome, read, reason", _table())
def test_the_shared_table_reads_as_through_every_interface(kind, row, key, value, outcome, read, reason):
    if outcome == "refused":
        with pytest.raises(DocumentError) as raised:
            _document(kind, row, key, value)
        assert str(raised.value) == reason
        assert (raised.value.key, raised.value.row) == (key, row)
        return
    document = _document(kind, row, key, value)
    stored = document.values if row == 0 else document.rows[row - 1]
    assert stored == [(key, read)]
    assert [w.reason for w in document.warnings] == ([reason] if outcome == "warned" else [])
    # The lax reading keeps the text as it is.
    lax = _document(kind, row, key, value, strict=False)
    assert (lax.values if row == 0 else lax.rows[row - 1]) == [(key, value)]


def test_from_dict_is_strict_and_opts_out_with_a_keyword():
    data = {"values": {"合计小写": "1,085.00", "开票日期": "2024/3/15 9:30", "机打号码": "１２３"},
            "rows": [{"名称": "x", "金额": "1,050.00"}]}
    with pytest.raises(DocumentError, match=r'^values "合计小写": "1,085.00" is not an amount'):
        Invoice.from_dict(data)
    with pytest.raises(DocumentError, match=r'^row 1 "金额": "1,050.00" is not an amount'):
        Check([{"名称": "x", "金额": "1,050.00"}])
    lax = Invoice.from_dict(data, strict=False)
    assert ("合计小写", "1,085.00") in lax.values
    with pytest.raises(TypeError, match="strict must be True or False"):
        Invoice(strict="no")
    with pytest.raises(ValueError, match="no rule that may be relaxed"):
        Invoice(allow="cut")
    with pytest.raises(TypeError, match="from_dict takes the dict"):
        Invoice.from_dict([])


def test_a_strict_invoice_that_would_print_wrong_is_refused_before_a_byte_is_sent(capture):
    good = example("invoice.json")
    cases = [
        ({"机打号码": "100000000"}, None, (), "fit"),
        ({"合计小写": "136.49"}, None, (), "total"),
        ({}, "开票日期", (), "no-date"),
        ({}, "税控码", (), "no-fiscal-code"),
        ({}, "机器号码", (), "no-machine-no"),
    ]
    with InvoicePrinter(f"LPT:{capture}", template=TEMPLATE) as printer:
        for changes, dropped, allow, rule in cases:
            data = {**good, "values": {**good["values"], **changes}}
            if dropped:
                del data["values"][dropped]
            with pytest.raises(DocumentError) as raised:
                printer.print_invoice(Invoice.from_dict(data))
            assert raised.value.rule == rule
            assert capture.read_bytes() == b""
        # The same forms, said to be meant, print (a relaxed error is a warning).
        data = {**good, "values": {k: v for k, v in good["values"].items() if k != "税控码"}}
        printer.print_invoice(Invoice.from_dict(data, allow=["no-fiscal-code"]))
        assert capture.read_bytes() != b""
        findings = printer.validate(Invoice.from_dict(data, allow="no-fiscal-code"))
        assert [(f.error, f.rule, f.key) for f in findings] == [(False, "no-fiscal-code", "税控码")]
        # The lax reading prints what it is given, as before.
        size = len(capture.read_bytes())
        printer.print_invoice(Invoice.from_dict({**good, "values": {**good["values"], "合计小写": "1,085.00"}},
                                                strict=False))
        assert len(capture.read_bytes()) > size


def test_a_summary_and_a_check_are_validated_too(capture):
    summary = example("summary.json")
    with InvoicePrinter(f"LPT:{capture}", template=TEMPLATE) as printer:
        reversed_period = {**summary, "values": {**summary["values"], "开票起始时间": "20240401"}}
        with pytest.raises(DocumentError, match=r'values "开票起始时间" "20240401" comes after'):
            printer.print_summary(Summary.from_dict(reversed_period))
        assert capture.read_bytes() == b""
        with pytest.raises(DocumentError, match="the document has 101 rows"):
            printer.check(Check([{"名称": "笔", "金额": "1.00"}] * 101))
        assert printer.check(Check([{"名称": "笔", "金额": "1.00"}] * 100, strict=False)) is not None


def test_feed_takes_a_whole_number():
    with InvoicePrinter() as printer:
        with pytest.raises(TypeError, match="lines must be a whole number"):
            printer.feed("3")
        with pytest.raises(TypeError):
            printer.reverse_feed(1.0)
        with pytest.raises(ValueError, match="0..255"):
            printer.feed(-1)
