import com.sun.jna.Callback;
import com.sun.jna.Library;
import com.sun.jna.Pointer;

// The C interface (invoiceprint.h) declared for JNA: the functions a host that checks and prints
// invoices and summaries needs, in their UTF-8 forms. Load it with
//   Native.load("libinvoiceprint.so.1", InvoicePrint.class, Map.of(Library.OPTION_STRING_ENCODING, "UTF-8"))
// ("invoiceprint" on Windows), so Java strings cross as UTF-8.
public interface InvoicePrint extends Library {
    int SET_DEVICE_NAME = 0, OPEN_DEVICE = 1, CLOSE_DEVICE = 2, INITIALIZE_PRINTER = 4, LOAD_TEMPLATE = 8;
    int SINGLE_INVOICE_LIMIT = 11, CUMULATIVE_LIMIT = 12, INVOICES_REMAINING = 14, SUMMARY_KIND = 20;
    interface OperatorMessageHandler extends Callback { void invoke(Pointer userData, Pointer utf8Text, int icon); }
    Pointer invoiceprint_create();
    void invoiceprint_release(Pointer printer);
    int invoiceprint_execute_command(Pointer printer, int code, long param1, int param2);  // intptr_t: long
    int invoiceprint_execute_text_command_utf8(Pointer printer, int code, String text, int count);
    Pointer invoiceprint_create_check_data(Pointer printer);
    Pointer invoiceprint_create_invoice_data(Pointer printer);
    Pointer invoiceprint_create_summary_data(Pointer printer);
    void invoiceprint_document_release(Pointer document);
    int invoiceprint_document_set_value_utf8(Pointer document, String key, String value);
    int invoiceprint_document_set_property(Pointer document, int number, int value);
    Pointer invoiceprint_document_new_row(Pointer document);
    int invoiceprint_row_set_value_utf8(Pointer row, String key, String value);
    int invoiceprint_document_add_row(Pointer document, Pointer row);
    int invoiceprint_check_invoice(Pointer printer, Pointer document);
    int invoiceprint_document_is_invoice_break(Pointer document, int position);
    int invoiceprint_get_error_code(Pointer printer);
    String invoiceprint_get_error_text_utf8(Pointer printer);
    int invoiceprint_print_invoice(Pointer printer, Pointer document);
    int invoiceprint_print_summary(Pointer printer, Pointer document);
    // Keep the handler object referenced while it is registered: the library holds its address.
    void invoiceprint_set_operator_message_handler_utf8(OperatorMessageHandler fn, Pointer userData);
}
