"""The job of invoice_host.cpp through the Python package: check two items, then print them as an
invoice (the package holds both documents to the library's rules and validates the invoice against
the template before it is sent).   python3 python_host.py DEVICE TEMPLATE"""
import sys

import invoiceprint
from invoiceprint import Check, Invoice, InvoicePrinter

ITEMS = [{"名称": "A4 复印纸", "数量": "2", "单价": "25.00", "金额": "50.00"},
         {"名称": "签字笔", "数量": "10", "单价": "3.50", "金额": "35.00"}]
VALUES = {"机打号码": "00012345", "机器号码": "0000123456789012", "收款方名称": "示例商贸",
          "税号": "110108123456789", "开票日期": "202403150930", "开票人": "张三",
          "付款方名称": "个人", "合计小写": "85.00", "税控码": "12345678901234567890"}
LIMITS = {"SingleInvoiceLimit": 1000000, "CumulativeLimit": 50000000, "InvoicesRemaining": 100}  # fen


def main(device, template):
    # The cashier sees why a print fails (a GUI shows a dialog here).
    invoiceprint.set_operator_message_handler(lambda text, icon: print(text, file=sys.stderr))
    try:
        with InvoicePrinter(device, template=template) as printer:
            printer.initialize()
            result = printer.check(Check(ITEMS, LIMITS))
            if not result.passed:
                print(f"check failed with error {result.error_code}: {result.message}", file=sys.stderr)
                return 1
            printer.print_invoice(Invoice(VALUES, ITEMS))
    except invoiceprint.InvoicePrintError as error:
        print(error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]) if len(sys.argv) == 3 else "usage: python_host.py DEVICE TEMPLATE")
