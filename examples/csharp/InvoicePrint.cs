using System;
using System.Runtime.InteropServices;

// The C interface (invoiceprint.h) declared for P/Invoke: the functions a host that checks and
// prints invoices and summaries needs, in their UTF-8 forms.
static class InvoicePrint {
    const string Lib = "libinvoiceprint.so.1";  // "invoiceprint.dll" on Windows
    public const int SetDeviceName = 0, OpenDevice = 1, CloseDevice = 2, InitializePrinter = 4, LoadTemplate = 8;
    public const int SingleInvoiceLimit = 11, CumulativeLimit = 12, InvoicesRemaining = 14, SummaryKind = 20;
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    public delegate void OperatorMessageHandler(IntPtr userData, IntPtr utf8Text, int icon);  // Marshal.PtrToStringUTF8
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)] public static extern IntPtr invoiceprint_create();
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)] public static extern void invoiceprint_release(IntPtr printer);
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
    public static extern int invoiceprint_execute_command(IntPtr printer, int code, IntPtr param1, int param2);
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)] public static extern int invoiceprint_execute_text_command_utf8(
        IntPtr printer, int code, [MarshalAs(UnmanagedType.LPUTF8Str)] string text, int count);
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)] public static extern IntPtr invoiceprint_create_check_data(IntPtr printer);
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)] public static extern IntPtr invoiceprint_create_invoice_data(IntPtr printer);
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)] public static extern IntPtr invoiceprint_create_summary_data(IntPtr printer);
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)] public static extern void invoiceprint_document_release(IntPtr document);
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)] public static extern int invoiceprint_document_set_value_utf8(IntPtr document,
        [MarshalAs(UnmanagedType.LPUTF8Str)] string key, [MarshalAs(UnmanagedType.LPUTF8Str)] string value);
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)]
    public static extern int invoiceprint_document_set_property(IntPtr document, int number, int value);
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)] public static extern IntPtr invoiceprint_document_new_row(IntPtr document);
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)] public static extern int invoiceprint_row_set_value_utf8(IntPtr row,
        [MarshalAs(UnmanagedType.LPUTF8Str)] string key, [MarshalAs(UnmanagedType.LPUTF8Str)] string value);
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)] public static extern int invoiceprint_document_add_row(IntPtr document, IntPtr row);
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)] public static extern int invoiceprint_check_invoice(IntPtr printer, IntPtr document);
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)] public static extern int invoiceprint_print_invoice(IntPtr printer, IntPtr document);
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)] public static extern int invoiceprint_print_summary(IntPtr printer, IntPtr document);
    // The library owns the text: take it as IntPtr and copy it with Marshal.PtrToStringUTF8, never
    // as a string return, which the marshaller would try to free.
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)] public static extern IntPtr invoiceprint_get_error_text_utf8(IntPtr printer);
    [DllImport(Lib, CallingConvention = CallingConvention.Cdecl)] public static extern void invoiceprint_set_operator_message_handler_utf8(
        OperatorMessageHandler fn, IntPtr userData);  // keep the delegate in a static field
}
