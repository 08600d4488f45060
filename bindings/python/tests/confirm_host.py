"""A host of the Python package that prints the example invoice with a confirmation mode, for the
tests against invoice-print serve:   python3 confirm_host.py DEVICE TEMPLATE off|on|auto
Prints "printed" (the printer confirmed every copy) or "sent, not confirmed" and exits 0, or exits 1
with the library's operator messages on standard error."""
import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import invoiceprint  # noqa: E402


def main(device, template, mode):
    invoiceprint.set_operator_message_handler(lambda text, icon: print(("stop: " if icon else "") + text, file=sys.stderr))
    document = json.loads((Path(__file__).resolve().parents[3] / "examples" / "invoice.json").read_text(encoding="utf-8"))
    with invoiceprint.InvoicePrinter(device, template=template, confirm=mode) as printer:
        try:
            printer.print_invoice(invoiceprint.Invoice.from_dict(document))
        except invoiceprint.PrintError:
            return 1
        print("printed" if printer.confirmed else "sent, not confirmed")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
