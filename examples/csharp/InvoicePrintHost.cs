using System;
using System.Runtime.InteropServices;

// The job of examples/c_host.c from C#, and a summary report: check two items, print them as an
// invoice on the first device, print the example summary (examples/summary.json) on the second.
//   mono InvoicePrintHost.exe INVOICE_DEVICE SUMMARY_DEVICE TEMPLATE
// Exit status 0 when both printed; the operator's messages go to standard error.
static class InvoicePrintHost {
    static readonly string[][] Items = { new[] { "A4 复印纸", "2", "25.00", "50.00" }, new[] { "签字笔", "10", "3.50", "35.00" } };
    static readonly string[] ItemKeys = { "名称", "数量", "单价", "金额" };
    static readonly string[,] Values = {
        { "机打号码", "00012345" }, { "机器号码", "0000123456789012" }, { "收款方名称", "示例商贸" },
        { "税号", "110108123456789" }, { "开票日期", "202403150930" }, { "开票人", "张三" },
        { "付款方名称", "个人" }, { "合计小写", "85.00" }, { "税控码", "12345678901234567890" } };
    static readonly string[,] SummaryValues = {
        { "纳税单位", "北京市海淀区示例商贸有限公司" }, { "税号", "110108123456789" }, { "机器编号", "0000123456789012" },
        { "开票起始时间", "20240301" }, { "开票终止时间", "20240331" }, { "发票代码", "11100123456789012345" },
        { "发票起始号码", "00012001" }, { "发票终止号码", "00012125" }, { "正常开票份数", "120" },
        { "正常开票金额", "15230.50" }, { "废票份数", "3" }, { "退票份数", "2" }, { "退票金额", "120.00" },
        { "统计时间", "2024-04-01 08:30" } };

    // The library keeps only the delegate's address: a static field keeps it alive.
    static readonly InvoicePrint.OperatorMessageHandler Show = (userData, text, icon) =>
        Console.Error.WriteLine((icon == 1 ? "stop: " : "") + Marshal.PtrToStringUTF8(text));

    static void AddItems(IntPtr document) {
        foreach (string[] item in Items) {
            IntPtr row = InvoicePrint.invoiceprint_document_new_row(document);
            for (int k = 0; k < ItemKeys.Length; ++k) InvoicePrint.invoiceprint_row_set_value_utf8(row, ItemKeys[k], item[k]);
            InvoicePrint.invoiceprint_document_add_row(document, row);  // takes the row over
        }
    }

    // Opens the device and initialises the printer on it.
    static bool Open(IntPtr p, string device) {
        InvoicePrint.invoiceprint_execute_command(p, InvoicePrint.CloseDevice, IntPtr.Zero, 0);
        return InvoicePrint.invoiceprint_execute_text_command_utf8(p, InvoicePrint.SetDeviceName, device, 0) == 1 &&
               InvoicePrint.invoiceprint_execute_command(p, InvoicePrint.OpenDevice, IntPtr.Zero, 0) == 1 &&
               InvoicePrint.invoiceprint_execute_command(p, InvoicePrint.InitializePrinter, IntPtr.Zero, 0) == 1;
    }

    static int PrintInvoice(IntPtr p) {
        IntPtr check = InvoicePrint.invoiceprint_create_check_data(p);
        AddItems(check);
        InvoicePrint.invoiceprint_document_set_property(check, InvoicePrint.SingleInvoiceLimit, 1000000);  // fen
        InvoicePrint.invoiceprint_document_set_property(check, InvoicePrint.CumulativeLimit, 50000000);
        InvoicePrint.invoiceprint_document_set_property(check, InvoicePrint.InvoicesRemaining, 100);
        int printed = 0;
        if (InvoicePrint.invoiceprint_check_invoice(p, check) != 1) {
            Console.Error.WriteLine("check failed: " + Marshal.PtrToStringUTF8(InvoicePrint.invoiceprint_get_error_text_utf8(p)));
        } else {
            IntPtr invoice = InvoicePrint.invoiceprint_create_invoice_data(p);
            for (int i = 0; i < Values.GetLength(0); ++i) InvoicePrint.invoiceprint_document_set_value_utf8(invoice, Values[i, 0], Values[i, 1]);
            AddItems(invoice);
            printed = InvoicePrint.invoiceprint_print_invoice(p, invoice);
            InvoicePrint.invoiceprint_document_release(invoice);
        }
        InvoicePrint.invoiceprint_document_release(check);
        return printed;
    }

    static int PrintSummary(IntPtr p) {
        IntPtr summary = InvoicePrint.invoiceprint_create_summary_data(p);
        InvoicePrint.invoiceprint_document_set_property(summary, InvoicePrint.SummaryKind, 0);
        for (int i = 0; i < SummaryValues.GetLength(0); ++i)
            InvoicePrint.invoiceprint_document_set_value_utf8(summary, SummaryValues[i, 0], SummaryValues[i, 1]);
        int printed = InvoicePrint.invoiceprint_print_summary(p, summary);
        InvoicePrint.invoiceprint_document_release(summary);
        return printed;
    }

    static int Main(string[] args) {
        if (args.Length != 3) {
            Console.Error.WriteLine("usage: InvoicePrintHost.exe INVOICE_DEVICE SUMMARY_DEVICE TEMPLATE");
            return 2;
        }
        InvoicePrint.invoiceprint_set_operator_message_handler_utf8(Show, IntPtr.Zero);
        IntPtr p = InvoicePrint.invoiceprint_create();
        bool ok = InvoicePrint.invoiceprint_execute_text_command_utf8(p, InvoicePrint.LoadTemplate, args[2], 0) == 1 &&
                  Open(p, args[0]) && PrintInvoice(p) == 1 && Open(p, args[1]) && PrintSummary(p) == 1;
        InvoicePrint.invoiceprint_release(p);  // closes the device
        return ok ? 0 : 1;
    }
}
