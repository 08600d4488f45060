/*
 * invoiceprint: the host's interface to libinvoiceprint.so.
 *
 * A host loads the library, calls CreateInvoicePrint() and drives the object it gets through the
 * fourteen operations of IInvoicePrint, in the order declared below (hosts bind to them by
 * position, so the order is part of the interface). Every text that crosses this interface is a
 * NUL-terminated GBK (code page 936) byte string.
 *
 * Ownership: the host never deletes an object of this library. It ends an IInvoicePrint and an
 * IPrintData with their Release operation; an IPrintRow is handed to IPrintData::AddRow, which
 * takes it over. A document does not depend on the IInvoicePrint that created it; releasing a
 * document destroys the rows it made that were never added.
 *
 * Threads: every operation may be called from any thread, and concurrent calls never crash or
 * corrupt a result. The library starts no thread. One object runs one command, check or print at
 * a time (a call on another thread waits), so the bytes of two jobs never interleave on its
 * device; different objects print at the same time. A template load (shared by every object of
 * the process) waits for the checks, prints and template-reading commands under way on every
 * object and holds new ones until it is done. A document's operations may be called from any
 * thread, also while another thread checks or prints it. The invoice-break table is the latest
 * check's of the whole process: a host that checks on several threads and wants each check's
 * breaks holds its own lock over the check and the IsInvoiceBreak calls that read them. The
 * operator-message and progress hooks run on the printing thread while its object and the
 * template are held: from inside them the library refuses a command, a check, a print and an
 * object's Release (result 0, or nothing done), and a hook must not wait for another thread that
 * uses the same object or loads a template.
 *
 * This header includes nothing but <stdint.h> and <stddef.h>.
 *
 * Binary interface, the same for GCC, clang, mingw and MSVC hosts, 32- and 64-bit:
 *  - the interfaces are abstract classes of pure virtual operations, single inheritance, no
 *    virtual destructor, so their tables hold exactly the operations in declared order; the
 *    operations use the compiler's default convention for member functions (__thiscall on
 *    32-bit x86 Windows, for MSVC and mingw alike): build the host without /Gz, /Gr, /Gv or
 *    -mrtd for these declarations;
 *  - CreateInvoicePrint and the operator-message hook use the C calling convention (__cdecl),
 *    pinned below, so a host built with another default still calls them right; the DLL
 *    (invoiceprint.dll) exports CreateInvoicePrint undecorated on both architectures, found
 *    with GetProcAddress(module, "CreateInvoicePrint");
 *  - ExecuteCommand's first parameter is intptr_t: 4 bytes in a 32-bit process, 8 in a 64-bit
 *    one, wide enough for the address of a text in either;
 *  - no exception ever leaves the library, and nothing it allocates is freed by the host.
 */
#ifndef INVOICEPRINT_INVOICEPRINT_H
#define INVOICEPRINT_INVOICEPRINT_H

#include <stddef.h>
#include <stdint.h>

/* Command codes of IInvoicePrint::ExecuteCommand. "text" means the first parameter is the address
 * of a GBK text; "n" the low 8 bits of the first parameter; "count" the second parameter. */
enum InvoicePrintCommand {
    InvoicePrintSetDeviceName = 0,        /* text: "COM1", "COM:/dev/ttyUSB0", "LPT1", "LPT:/path",
                                             "LPT:tcp://HOST[:PORT]" -> 1 */
    InvoicePrintOpenDevice = 1,           /* -> 1 open, 0 failed */
    InvoicePrintCloseDevice = 2,          /* -> always 1 */
    InvoicePrintIsOpen = 3,               /* -> 1 open, 0 not */
    InvoicePrintInitializePrinter = 4,    /* -> 1 sent, 0 failed (the operator is told) */
    InvoicePrintProbeDevice = 5,          /* -> 1 the device opens, 0 not */
    InvoicePrintPrintLineRepeated = 6,    /* text, count -> 1 done, 0 failed */
    InvoicePrintIsTemplateLoaded = 7,     /* -> 1 loaded, 0 not */
    InvoicePrintLoadTemplate = 8,         /* text: path of the template file -> 1 loaded, 0 failed */
    InvoicePrintReverseFeedTearOffset = 9,/* -> 1 sent, 0 failed */
    InvoicePrintFeedLines = 10,           /* n -> 1 sent, 0 failed */
    InvoicePrintReverseFeedLines = 11     /* n -> 1 sent, 0 failed */
};

/* Property numbers of IPrintData::SetProperty. */
enum InvoicePrintProperty {
    InvoicePrintNotReimbursable = 0,   /* invoice: 1 prints the not-reimbursable remark */
    InvoicePrintCopyMode = 1,          /* invoice: 2 prints one electronic-stub copy; default 1 */
    InvoicePrintInvoiceKind = 2,       /* invoice: low 8 bits; 2 refund, 3 void */
    InvoicePrintIsRefund = 10,         /* check: non-zero selects the refund wording of error 5 */
    InvoicePrintSingleInvoiceLimit = 11, /* check: largest amount of one invoice, in fen */
    InvoicePrintCumulativeLimit = 12,  /* check: cumulative amount limit, in fen */
    InvoicePrintCumulativeIssued = 13, /* check: amount already issued against it, in fen */
    InvoicePrintInvoicesRemaining = 14,/* check: blank invoices left */
    InvoicePrintSummaryKind = 20       /* summary: low 8 bits; 0 first layout, else the second */
};

/* One row of a document (one invoice item). Belongs to the host from IPrintData::NewRow until it
 * is given to IPrintData::AddRow, which destroys it, or until the document that made it is
 * released, which destroys it too. */
class IPrintRow {
public:
    /* Sets key to a copy of value; a key set again keeps the last value. Null texts are ignored. */
    virtual void SetValue(const char *key, const char *value) = 0;

protected:
    ~IPrintRow() {}
};

/* A print-data document: simple key/value texts, rows, and numbered integer properties. */
class IPrintData {
public:
    /* Empties the values and rows; properties keep their values. Returns 1. */
    virtual int Clear() = 0;
    /* Destroys the document. */
    virtual void Release() = 0;
    /* Number of rows added so far. */
    virtual int GetRowCount() = 0;
    /* A new empty row, not yet part of the document; null when out of memory. */
    virtual IPrintRow *NewRow() = 0;
    /* Appends the row and destroys the row object. 1 added; 0, with nothing done, for a null row,
     * a row added already, one destroyed with the document that made it, or one this library did
     * not make. A row made by another document may be added. */
    virtual int AddRow(IPrintRow *row) = 0;
    /* Appends a simple value; a key set twice keeps both, and readers take the first. Returns 1;
     * null texts are ignored. */
    virtual int SetValue(const char *key, const char *value) = 0;
    /* 1 when the latest invoice check of the process closes an invoice after the item at this
     * position (0..99), else 0. Does not depend on which document is asked. */
    virtual int IsInvoiceBreak(int position) = 0;
    /* Stores a property (see InvoicePrintProperty); other numbers are ignored. */
    virtual void SetProperty(int number, int value) = 0;

protected:
    ~IPrintData() {}
};

/* The invoice-printing object. */
class IInvoicePrint {
public:
    /* 1. The last check's error message; empty when there is none. Valid until the next
     *    CheckInvoice or Release. */
    virtual const char *GetErrorText() = 0;
    /* 2. The last check's error number: 0 none, 1..7 (see CheckInvoice). */
    virtual int GetErrorCode() = 0;
    /* 3. Closes the device and destroys the object. */
    virtual void Release() = 0;
    /* 4. 1 for command codes 0..11, else 0. */
    virtual int IsCommandSupported(int code) = 0;
    /* 5. Runs one command (InvoicePrintCommand); a code outside 0..11 does nothing and returns 1. */
    virtual int ExecuteCommand(int code, intptr_t param1, int param2) = 0;
    /* 6. "*.ini", the file pattern of print templates. */
    virtual const char *GetTemplateFilter() = 0;
    /* 7. An empty document for CheckInvoice; null when out of memory. */
    virtual IPrintData *CreateCheckData() = 0;
    /* 8. 1 when the items pass; 0 with the error pair set: 1 no template loaded, 2 variable-length
     *    invoice too long, 3 no items, 4 an item above the single-invoice limit, 5 above the
     *    cumulative allowance, 6 general error (also a document this library did not create),
     *    7 not enough blank invoices. */
    virtual int CheckInvoice(IPrintData *document) = 0;
    /* 9. An empty document for PrintInvoice. */
    virtual IPrintData *CreateInvoiceData() = 0;
    /* 10. Prints the invoice in its copies: 1 printed, 0 failed (the operator is told why). */
    virtual int PrintInvoice(IPrintData *document) = 0;
    /* 11. An empty document for PrintSummary. */
    virtual IPrintData *CreateSummaryData() = 0;
    /* 12. Prints an invoice summary report: 1 printed, 0 failed. */
    virtual int PrintSummary(IPrintData *document) = 0;
    /* 13, 14. Reserved: do nothing and return 1. */
    virtual int Reserved1() = 0;
    virtual int Reserved2() = 0;

protected:
    ~IInvoicePrint() {}
};

/* The C calling convention, spelled for the compilers whose 32-bit x86 code has others. */
#if defined(_MSC_VER)
#define INVOICEPRINT_CDECL __cdecl
#elif defined(__i386__)
#define INVOICEPRINT_CDECL __attribute__((cdecl))
#else
#define INVOICEPRINT_CDECL
#endif

extern "C" {

/* The library's one export: a new invoice-printing object, or null when it cannot be made. */
IInvoicePrint *INVOICEPRINT_CDECL CreateInvoicePrint(void);
typedef IInvoicePrint *(INVOICEPRINT_CDECL *CreateInvoicePrintFn)(void);

/* Why the device of the printer's last open (command 1) or probe (command 5) failed, in GBK: one
 * line that starts with the cause, e.g. "busy: /dev/ttyUSB0 is held by another program (cupsd,
 * pid 812)", "no permission: ... (owner root, group dialout, mode 0660); members of the group
 * dialout may: sudo usermod -aG dialout \"$USER\", then log in again", "refused: 10.0.0.7:9100
 * refused the connection ...". "" when that open or probe succeeded, before any, and for a null
 * printer. The text belongs to the printer and stays valid until its next open, probe or
 * Release. Exported beside CreateInvoicePrint (version INVOICEPRINT_1.1 of the shared library):
 * a host that must also run on an older library looks it up with dlsym / GetProcAddress. */
const char *INVOICEPRINT_CDECL InvoicePrintGetDeviceErrorText(IInvoicePrint *printer);
typedef const char *(INVOICEPRINT_CDECL *InvoicePrintGetDeviceErrorTextFn)(IInvoicePrint *printer);
#define INVOICEPRINT_DEVICE_ERROR_TEXT_SYMBOL "InvoicePrintGetDeviceErrorText"

/* Optional operator-message hook. A host that defines and exports a function of this name (for
 * example with -rdynamic, or __declspec(dllexport) in a Windows .exe) receives every operator
 * message: the GBK text and the icon (1 stop, 0 none). Returning counts as the operator's acknowledgement. Without it the library writes the
 * text in UTF-8 to standard error and, when the process has a terminal, waits for Enter; on
 * Windows it shows a modal message box (OK button, stop icon for icon 1). A handler registered
 * with invoiceprint_set_operator_message_handler (invoiceprint.h) comes before both. */
typedef void (INVOICEPRINT_CDECL *InvoicePrintOperatorMessageFn)(const char *gbkText, int icon);
#define INVOICEPRINT_OPERATOR_MESSAGE_SYMBOL "InvoicePrintOperatorMessage"

/* Optional progress hook, found the same way. While a page is trickled out to the printer, the
 * library calls it after each chunk with the bytes of the page sent so far and the page's size
 * (bytesSent reaches bytesTotal with the last chunk; each copy of an invoice is a page of its
 * own). It is called on the printing thread and must return promptly. */
typedef void (INVOICEPRINT_CDECL *InvoicePrintProgressFn)(int bytesSent, int bytesTotal);
#define INVOICEPRINT_PROGRESS_SYMBOL "InvoicePrintProgress"
}

#endif /* INVOICEPRINT_INVOICEPRINT_H */
