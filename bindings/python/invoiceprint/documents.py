"""The documents a host hands to the printer, as plain Python data.

An Invoice, a Check or a Summary holds its values (a dict of the Chinese keys to texts), its rows
(a list of dicts, one per item) and its properties (by name or number). Strict by default: each
value is held to the library's rules when the document is made (see rules.py), and the library
validates the whole document before it is printed or checked; strict=False keeps the library's
lax reading. Nothing else reaches the library until the document is printed or checked: then a
library document is made, filled in GBK and released again, so a Python document may be printed
as often as wanted and needs no closing.
"""

from . import rules as _rules

_PROPERTIES = {
    "invoice": {"NotReimbursable": 0, "CopyMode": 1, "InvoiceKind": 2},
    "check": {"IsRefund": 10, "SingleInvoiceLimit": 11, "CumulativeLimit": 12, "CumulativeIssued": 13,
              "InvoicesRemaining": 14},
    "summary": {"SummaryKind": 20},
}

_INT32_MIN = -(1 << 31)
_UINT32_MAX = (1 << 32) - 1


def _text(what, value):
    if isinstance(value, bool) or not isinstance(value, (str, int)):
        if isinstance(value, float):
            raise TypeError(f"{what}: amounts are texts ('12.50'), not floats ({value!r}), so that "
                            "they stay the amount the cashier saw")
        raise TypeError(f"{what}: a text is expected, not {type(value).__name__}")
    text = str(value)
    if "\0" in text:
        raise ValueError(f"{what}: the text holds a NUL character")
    return text


def _values(what, values):
    if values is None:
        return []
    if not isinstance(values, dict):
        raise TypeError(f"{what} must be a dict of texts, not {type(values).__name__}")
    return [(_text(f"{what} key {key!r}", key), _text(f"{what}[{key!r}]", value)) for key, value in values.items()]


class _Document:
    kind = None

    def __init__(self, values=None, rows=None, properties=None, *, strict=True, allow=()):
        """strict=True (the default) applies the library's rules to every value now and validates
        the document before it is printed or checked, raising DocumentError; allow names the
        rules of that validation a form prints without on purpose ("empty", "no-date",
        "no-fiscal-code", "no-machine-no", "total"). strict=False passes the texts as they are."""
        if not isinstance(strict, bool):
            raise TypeError(f"strict must be True or False, not {strict!r}")
        self.strict = strict
        self.relax = _rules.relax_bits(allow)
        self.values = _values("values", values)
        self.rows = []
        for index, row in enumerate(rows or []):
            self.rows.append(_values(f"rows[{index}]", row))
        self.properties = self._properties(properties)
        # The warnings of the rules (texts longer than their field, item figures that are no
        # numbers) as rules.Finding.
        self.warnings = []
        if strict:
            self.values, self.rows, self.warnings = _rules.apply(self.kind, self.values, self.rows)

    @classmethod
    def from_dict(cls, data, *, strict=True, allow=()):
        """A document from the dict of a JSON document ("values", "rows", "properties"; any other
        key, such as "comment", is left alone), read as invoice-print reads it: strict unless
        strict=False."""
        if not isinstance(data, dict):
            raise TypeError(f"from_dict takes the dict of a JSON document, not {type(data).__name__}")
        return cls(values=data.get("values"), rows=data.get("rows"), properties=data.get("properties"),
                   strict=strict, allow=allow)

    def _properties(self, properties):
        names = _PROPERTIES[self.kind]
        out = []
        for key, value in (properties or {}).items():
            number = names.get(key) if isinstance(key, str) else key
            if isinstance(number, bool) or number not in names.values():
                known = ", ".join(names)
                raise ValueError(f"{key!r} is not a property of {self.article} {self.kind} (it takes {known})")
            if isinstance(value, bool) or not isinstance(value, int):
                raise TypeError(f"property {key!r}: an integer is expected, not {type(value).__name__}")
            if not _INT32_MIN <= value <= _UINT32_MAX:
                raise ValueError(f"property {key!r}: {value} does not fit in 32 bits")
            # The library takes the 32 bits as an int: an amount above 2147483647 fen keeps its
            # bits as a negative int, and is read back as the unsigned amount.
            out.append((number, value - (1 << 32) if value > 0x7FFFFFFF else value))
        return out

    article = "a"


class Invoice(_Document):
    """An invoice to print: values such as "机打号码", "合计小写"; one row per item ("名称",
    "数量", "单价", "金额"); properties NotReimbursable, CopyMode, InvoiceKind."""

    kind = "invoice"
    article = "an"


class Check(_Document):
    """The items of an invoice to check before printing, with the properties IsRefund,
    SingleInvoiceLimit, CumulativeLimit, CumulativeIssued (amounts in fen), InvoicesRemaining."""

    kind = "check"

    def __init__(self, rows=None, properties=None, values=None, *, strict=True, allow=()):
        super().__init__(values, rows, properties, strict=strict, allow=allow)


class Summary(_Document):
    """A summary report of a roll or a period: values such as "纳税单位", "正常开票金额"; the
    property SummaryKind (0 a roll, else a period)."""

    kind = "summary"

    def __init__(self, values=None, properties=None, rows=None, *, strict=True, allow=()):
        super().__init__(values, rows, properties, strict=strict, allow=allow)
