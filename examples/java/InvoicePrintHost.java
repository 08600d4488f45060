import com.sun.jna.Library;
import com.sun.jna.Native;
import com.sun.jna.Pointer;
import java.util.Map;

// The job of examples/c_host.c from Java, and a summary report: check two items, print them as an
// invoice on the first device, print the example summary (examples/summary.json) on the second.
//   java -cp jna.jar:. -Dinvoiceprint.library=PATH InvoicePrintHost INVOICE_DEVICE SUMMARY_DEVICE TEMPLATE
// Exit status 0 when both printed; the operator's messages go to standard error.
public final class InvoicePrintHost {
    static final String[][] ITEMS = {{"A4 复印纸", "2", "25.00", "50.00"}, {"签字笔", "10", "3.50", "35.00"}};
    static final String[] ITEM_KEYS = {"名称", "数量", "单价", "金额"};
    static final String[][] VALUES = {
        {"机打号码", "00012345"}, {"机器号码", "0000123456789012"}, {"收款方名称", "示例商贸"},
        {"税号", "110108123456789"}, {"开票日期", "202403150930"}, {"开票人", "张三"},
        {"付款方名称", "个人"}, {"合计小写", "85.00"}, {"税控码", "12345678901234567890"}};
    static final String[][] SUMMARY_VALUES = {
        {"纳税单位", "北京市海淀区示例商贸有限公司"}, {"税号", "110108123456789"}, {"机器编号", "0000123456789012"},
        {"开票起始时间", "20240301"}, {"开票终止时间", "20240331"}, {"发票代码", "11100123456789012345"},
        {"发票起始号码", "00012001"}, {"发票终止号码", "00012125"}, {"正常开票份数", "120"},
        {"正常开票金额", "15230.50"}, {"废票份数", "3"}, {"退票份数", "2"}, {"退票金额", "120.00"},
        {"统计时间", "2024-04-01 08:30"}};

    static final InvoicePrint LIB = Native.load(System.getProperty("invoiceprint.library", "libinvoiceprint.so.1"),
                                                InvoicePrint.class, Map.of(Library.OPTION_STRING_ENCODING, "UTF-8"));
    // A static field keeps the handler alive while the library holds its address.
    static final InvoicePrint.OperatorMessageHandler SHOW = (userData, text, icon) ->
        System.err.println((icon == 1 ? "stop: " : "") + text.getString(0, "UTF-8"));

    static void addItems(Pointer document) {
        for (String[] item : ITEMS) {
            Pointer row = LIB.invoiceprint_document_new_row(document);
            for (int k = 0; k < ITEM_KEYS.length; ++k) LIB.invoiceprint_row_set_value_utf8(row, ITEM_KEYS[k], item[k]);
            LIB.invoiceprint_document_add_row(document, row);  // takes the row over
        }
    }

    // Opens the device and initialises the printer on it.
    static boolean open(Pointer p, String device) {
        LIB.invoiceprint_execute_command(p, InvoicePrint.CLOSE_DEVICE, 0, 0);
        return LIB.invoiceprint_execute_text_command_utf8(p, InvoicePrint.SET_DEVICE_NAME, device, 0) == 1
            && LIB.invoiceprint_execute_command(p, InvoicePrint.OPEN_DEVICE, 0, 0) == 1
            && LIB.invoiceprint_execute_command(p, InvoicePrint.INITIALIZE_PRINTER, 0, 0) == 1;
    }

    static int printInvoice(Pointer p) {
        Pointer check = LIB.invoiceprint_create_check_data(p);
        addItems(check);
        LIB.invoiceprint_document_set_property(check, InvoicePrint.SINGLE_INVOICE_LIMIT, 1000000);  // fen
        LIB.invoiceprint_document_set_property(check, InvoicePrint.CUMULATIVE_LIMIT, 50000000);
        LIB.invoiceprint_document_set_property(check, InvoicePrint.INVOICES_REMAINING, 100);
        int printed = 0;
        if (LIB.invoiceprint_check_invoice(p, check) != 1) {
            System.err.println("check failed: " + LIB.invoiceprint_get_error_text_utf8(p));
        } else {
            Pointer invoice = LIB.invoiceprint_create_invoice_data(p);
            for (String[] v : VALUES) LIB.invoiceprint_document_set_value_utf8(invoice, v[0], v[1]);
            addItems(invoice);
            printed = LIB.invoiceprint_print_invoice(p, invoice);
            LIB.invoiceprint_document_release(invoice);
        }
        LIB.invoiceprint_document_release(check);
        return printed;
    }

    static int printSummary(Pointer p) {
        Pointer summary = LIB.invoiceprint_create_summary_data(p);
        LIB.invoiceprint_document_set_property(summary, InvoicePrint.SUMMARY_KIND, 0);
        for (String[] v : SUMMARY_VALUES) LIB.invoiceprint_document_set_value_utf8(summary, v[0], v[1]);
        int printed = LIB.invoiceprint_print_summary(p, summary);
        LIB.invoiceprint_document_release(summary);
        return printed;
    }

    public static void main(String[] args) {
        if (args.length != 3) {
            System.err.println("usage: InvoicePrintHost INVOICE_DEVICE SUMMARY_DEVICE TEMPLATE");
            System.exit(2);
        }
        LIB.invoiceprint_set_operator_message_handler_utf8(SHOW, null);
        Pointer p = LIB.invoiceprint_create();
        boolean ok = LIB.invoiceprint_execute_text_command_utf8(p, InvoicePrint.LOAD_TEMPLATE, args[2], 0) == 1
            && open(p, args[0]) && printInvoice(p) == 1 && open(p, args[1]) && printSummary(p) == 1;
        LIB.invoiceprint_release(p);  // closes the device
        System.exit(ok ? 0 : 1);
    }
}
