"""The exceptions of the package."""


class InvoicePrintError(Exception):
    """Something the library refused or could not do, or the package used in a way it cannot be."""


class DeviceError(InvoicePrintError):
    """The printer's device did not open. `reason` is the library's own text of why (no such
    device, busy with the holder's name, no permission with the group that has it, a network
    printer that refused, ...); the message is "cannot open the device NAME: REASON"."""

    def __init__(self, text, reason=None):
        super().__init__(text)
        self.reason = reason


class TemplateError(InvoicePrintError):
    """The print template did not load."""


class PrintError(InvoicePrintError):
    """A print or a printer command failed. `operator_message` is the library's own text of what
    it told the operator (None when no handler of this package received it)."""

    def __init__(self, text, operator_message=None):
        super().__init__(text)
        self.operator_message = operator_message


class DocumentError(InvoicePrintError, ValueError):
    """A document the library's rules refuse: a value in no accepted form, or (when it is printed
    or checked) a document that would print a wrong tax invoice. The message is the first error's
    reason; `findings` holds every finding (rules.Finding), `key`, `row` and `rule` the first
    error's."""

    def __init__(self, text, findings):
        super().__init__(text)
        self.findings = list(findings)
        first = next((f for f in self.findings if f.error), None)
        self.key = first.key if first else None
        self.row = first.row if first else None
        self.rule = first.rule if first else None
