"""The library's document rules, as the package applies them.

A strict document (the default) holds every value to the accepted forms of its key when it is
made: an accepted form is rewritten to the text the library reads ("2024-03-15 09:30" becomes
"202403150930", " 12.50 " becomes "12.50"), anything else raises DocumentError with the library's
reason, which names the key, the row and the form that is accepted. Before a strict document is
printed or checked, the library validates it as a whole against the loaded template (a number or
total that its field cuts, a missing date, fiscal code or machine number, a total other than the
sum of the items, ...) and an error raises DocumentError. strict=False keeps the lax reading: the
texts go to the library as they are, as hosts of the C++ interface give them.
"""

from dataclasses import dataclass

from . import _library
from .errors import DocumentError

KINDS = {"invoice": 0, "check": 1, "summary": 2}

# The rules a document may relax with allow=..., for forms printed so on purpose.
RELAXABLE = {"empty": 1, "no-date": 2, "no-fiscal-code": 4, "no-machine-no": 8, "total": 16}


@dataclass(frozen=True)
class Finding:
    """One finding of a validation: an error (the document would print a wrong tax invoice) or a
    warning; row 0 names the document's values, N its row N (from 1); rule is the rule's name."""

    error: bool
    row: int
    key: str
    rule: str
    reason: str


class _Rules:
    """One rules handle of the library, released when the block ends."""

    def __enter__(self):
        self.lib = _library.lib()
        self.handle = self.lib.invoiceprint_rules_create()
        if not self.handle:
            raise MemoryError("the library could not create its document rules")
        return self

    def __exit__(self, *exc):
        self.lib.invoiceprint_rules_release(self.handle)
        return False

    def text(self, name, *args):
        return getattr(self.lib, "invoiceprint_rules_" + name)(self.handle, *args).decode("utf-8", errors="replace")


def _gbk(text):
    try:
        text.encode("gbk")
        return True
    except UnicodeEncodeError:
        return False


def relax_bits(allow):
    if isinstance(allow, str):
        allow = (allow,)
    bits = 0
    for name in allow:
        if name not in RELAXABLE:
            raise ValueError(f"{name!r} is no rule that may be relaxed (they are {', '.join(RELAXABLE)})")
        bits |= RELAXABLE[name]
    return bits


def apply(kind, values, rows):
    """values and rows rewritten to their accepted forms; raises DocumentError at the first refused
    one. Returns (values, rows, warnings)."""
    number = KINDS[kind]
    warnings = []
    with _Rules() as rules:
        def judge(row, key, value):
            # A text GBK cannot hold is refused when the document is filled, naming the character.
            if not (_gbk(key) and _gbk(value)):
                return value
            result = rules.lib.invoiceprint_rules_check_value_utf8(rules.handle, number, row, key.encode("utf-8"),
                                                                   value.encode("utf-8"))
            reason = rules.text("reason_utf8")
            if result == 0:
                finding = Finding(True, row, key, "form" if "control byte" not in reason else "control", reason)
                raise DocumentError(reason, [finding])
            if result == 2:
                warnings.append(Finding(False, row, key, "", reason))
            return rules.text("value_utf8") if result >= 1 else value

        values = [(key, judge(0, key, value)) for key, value in values]
        rows = [[(key, judge(index + 1, key, value)) for key, value in row] for index, row in enumerate(rows)]
    return values, rows, warnings


def validate(printer, document, kind, relax):
    """Every finding of the library's validation of a filled document."""
    with _Rules() as rules:
        errors = rules.lib.invoiceprint_rules_validate(rules.handle, printer, document, KINDS[kind], relax)
        if errors < 0:
            raise DocumentError("the library could not validate the document", [])
        findings = []
        for i in range(rules.lib.invoiceprint_rules_finding_count(rules.handle)):
            findings.append(Finding(rules.lib.invoiceprint_rules_finding_is_error(rules.handle, i) == 1,
                                    rules.lib.invoiceprint_rules_finding_row(rules.handle, i),
                                    rules.text("finding_key_utf8", i), rules.text("finding_rule", i),
                                    rules.text("finding_reason_utf8", i)))
    return findings


__all__ = ["Finding", "RELAXABLE", "apply", "relax_bits", "validate"]
