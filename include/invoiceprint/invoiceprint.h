/*
 * invoiceprint: the C interface to libinvoiceprint.so, for hosts that cannot call the C++
 * interface of InvoicePrint.h (C, and through it Java, C#, Python and any language with a foreign
 * function interface).
 *
 * Plain functions over opaque handles. An invoiceprint_printer wraps one invoice-printing object
 * and an invoiceprint_document one print-data document, one to one: each function does what the
 * C++ operation of the same name does and returns what it returns. The C++ interface stays as it
 * is; both may be used in one process.
 *
 * Text: the plain functions take and return NUL-terminated GBK (code page 936) bytes, as the C++
 * interface does. Each function that carries printed text has a ..._utf8 form that takes or
 * returns UTF-8 and converts at the boundary; a text with a character that GBK cannot hold (an
 * emoji, say) or that is not valid UTF-8 is refused with the result 0 and nothing is stored.
 * Device names and template paths are file names. On POSIX systems they are passed to the
 * system as they stand in both forms. On Windows the plain form's names are GBK and the DLL opens
 * them through the wide (UTF-16) file functions, so they work whatever the system's code page;
 * the ..._utf8 form converts from UTF-8 and refuses a name GBK cannot hold.
 *
 * Handles: every function is safe on a null handle and answers it with 0 (or null, or nothing).
 * A released document is refused the same way, since the library knows its live documents, and so
 * is a row once it has been added or once the document that made it was released. A released
 * printer must not be used again, like freed memory. A document does not depend on the printer
 * that created it and may outlive it.
 *
 * Errors: no C++ exception and no C++ type crosses this interface.
 *
 * Threads: every function (of this interface and the C++ one) may be called from any thread, and
 * concurrent calls never crash or corrupt a result; the library starts no thread. A printer runs
 * one command, check or print at a time (a call on another thread waits for it), so two jobs
 * never interleave their bytes on its device, and invoiceprint_release waits for an operation
 * under way; different printers print at the same time. The loaded print template is shared by
 * every printer of the process: a load waits for the checks, prints and template-reading commands
 * under way on every printer and holds new ones until it is done. Documents and rows may be used
 * from any thread, also while another thread checks or prints them. The invoice breaks are those
 * of the latest check of the process: a host that checks on several threads and reads each
 * check's breaks holds its own lock over the check and the reads.
 *
 * This header includes nothing but <stdint.h> and compiles as C (C99 and later) and as C++.
 */
#ifndef INVOICEPRINT_C_INVOICEPRINT_H
#define INVOICEPRINT_C_INVOICEPRINT_H

#include <stdint.h>

/* Every function and handler is __cdecl. A 32-bit Windows host whose compiler defaults to another
 * convention (MSVC /Gz or /Gr) still calls them right; on every other target the macro is empty. */
#if defined(_WIN32) && !defined(_WIN64)
#define INVOICEPRINT_CALL __cdecl
#else
#define INVOICEPRINT_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct invoiceprint_printer invoiceprint_printer;
typedef struct invoiceprint_document invoiceprint_document;
typedef struct invoiceprint_row invoiceprint_row;

/* Command codes of invoiceprint_execute_command (the same numbers as the C++ interface's). */
enum {
    INVOICEPRINT_SET_DEVICE_NAME = 0,        /* text: "COM1", "COM:/dev/ttyUSB0", "LPT:/path" -> 1 */
    INVOICEPRINT_OPEN_DEVICE = 1,            /* -> 1 open, 0 failed */
    INVOICEPRINT_CLOSE_DEVICE = 2,           /* -> always 1 */
    INVOICEPRINT_IS_OPEN = 3,                /* -> 1 open, 0 not */
    INVOICEPRINT_INITIALIZE_PRINTER = 4,     /* -> 1 sent, 0 failed (the operator is told) */
    INVOICEPRINT_PROBE_DEVICE = 5,           /* -> 1 the device opens, 0 not */
    INVOICEPRINT_PRINT_LINE_REPEATED = 6,    /* text, count -> 1 done, 0 failed */
    INVOICEPRINT_IS_TEMPLATE_LOADED = 7,     /* -> 1 loaded, 0 not */
    INVOICEPRINT_LOAD_TEMPLATE = 8,          /* text: path of the template file -> 1 loaded, 0 failed */
    INVOICEPRINT_REVERSE_FEED_TEAR_OFFSET = 9, /* -> 1 sent, 0 failed */
    INVOICEPRINT_FEED_LINES = 10,            /* n (low 8 bits of param1) -> 1 sent, 0 failed */
    INVOICEPRINT_REVERSE_FEED_LINES = 11     /* n -> 1 sent, 0 failed */
};

/* Property numbers of invoiceprint_document_set_property. */
enum {
    INVOICEPRINT_NOT_REIMBURSABLE = 0,       /* invoice: 1 prints the not-reimbursable remark */
    INVOICEPRINT_COPY_MODE = 1,              /* invoice: 2 prints one electronic-stub copy; default 1 */
    INVOICEPRINT_INVOICE_KIND = 2,           /* invoice: low 8 bits; 2 refund, 3 void */
    INVOICEPRINT_IS_REFUND = 10,             /* check: non-zero selects the refund wording of error 5 */
    INVOICEPRINT_SINGLE_INVOICE_LIMIT = 11,  /* check: largest amount of one invoice, in fen */
    INVOICEPRINT_CUMULATIVE_LIMIT = 12,      /* check: cumulative amount limit, in fen */
    INVOICEPRINT_CUMULATIVE_ISSUED = 13,     /* check: amount already issued against it, in fen */
    INVOICEPRINT_INVOICES_REMAINING = 14,    /* check: blank invoices left */
    INVOICEPRINT_SUMMARY_KIND = 20           /* summary: low 8 bits; 0 first layout, else the second */
};

/* --- The printer --------------------------------------------------------------------------- */

/* A new invoice-printing object (no device open, no template loaded), or null when it cannot be
 * made. End it with invoiceprint_release. */
invoiceprint_printer *INVOICEPRINT_CALL invoiceprint_create(void);

/* Closes the device and destroys the printer. Documents it created stay valid. Does nothing when
 * called from inside a handler (see below). */
void INVOICEPRINT_CALL invoiceprint_release(invoiceprint_printer *printer);

/* 1 for the command codes 0..11, else 0. */
int INVOICEPRINT_CALL invoiceprint_is_command_supported(invoiceprint_printer *printer, int code);

/* Runs one numbered command and returns its result; param1 is the address of a GBK text for the
 * text commands (0, 6, 8), else a small number. A code outside 0..11 does nothing and returns 1.
 * Returns 0 when called from inside a handler (see below). */
int INVOICEPRINT_CALL invoiceprint_execute_command(invoiceprint_printer *printer, int code, intptr_t param1, int param2);

/* The same for the text commands 0, 6 and 8, with the text as a pointer; another code, or a null
 * text, is refused with 0. The _utf8 form converts the text of command 6 (printed) to GBK; a
 * device name or path is passed on as it stands. */
int INVOICEPRINT_CALL invoiceprint_execute_text_command(invoiceprint_printer *printer, int code, const char *text, int count);
int INVOICEPRINT_CALL invoiceprint_execute_text_command_utf8(invoiceprint_printer *printer, int code, const char *text, int count);

/* The last check's error number: 0 none; 1 no template loaded, 2 a variable-length invoice too
 * long, 3 no items, 4 an item above the single-invoice limit, 5 above the cumulative allowance,
 * 6 a general error, 7 not enough blank invoices. 0 for a null printer. */
int INVOICEPRINT_CALL invoiceprint_get_error_code(invoiceprint_printer *printer);

/* The last check's error message; "" when there is none and for a null printer. The pointer
 * stays valid until the next check or release of this printer (the _utf8 form's also until its
 * next call for this printer, on any thread). */
const char *INVOICEPRINT_CALL invoiceprint_get_error_text(invoiceprint_printer *printer);
const char *INVOICEPRINT_CALL invoiceprint_get_error_text_utf8(invoiceprint_printer *printer);

/* Why the device of the printer's last INVOICEPRINT_OPEN_DEVICE or INVOICEPRINT_PROBE_DEVICE
 * failed: one line that starts with the cause (no such device, not a device name, a directory, a
 * regular file given as a serial port, a FIFO nobody reads, busy with the holder's name, no
 * permission with the owner, group, mode and the command that fixes it; for a network printer
 * refused, unresolvable, timed out or a bad address; on Windows no such port, in use, access
 * denied). "" when that open or probe succeeded, before any, and for a null printer. The pointer
 * stays valid until the next open, probe or release of this printer; each printer keeps its own. */
const char *invoiceprint_get_device_error_text(invoiceprint_printer *printer);
const char *invoiceprint_get_device_error_text_utf8(invoiceprint_printer *printer);

/* "*.ini", the file pattern of print templates. */
const char *INVOICEPRINT_CALL invoiceprint_get_template_filter(invoiceprint_printer *printer);

/* --- Documents ----------------------------------------------------------------------------- */

/* An empty document for a check, an invoice or a summary; null when it cannot be made. The three
 * make the same kind of document. End it with invoiceprint_document_release. */
invoiceprint_document *INVOICEPRINT_CALL invoiceprint_create_check_data(invoiceprint_printer *printer);
invoiceprint_document *INVOICEPRINT_CALL invoiceprint_create_invoice_data(invoiceprint_printer *printer);
invoiceprint_document *INVOICEPRINT_CALL invoiceprint_create_summary_data(invoiceprint_printer *printer);

void INVOICEPRINT_CALL invoiceprint_document_release(invoiceprint_document *document);

/* Empties the values and rows; the properties keep their values. 1, or 0 for no document. */
int INVOICEPRINT_CALL invoiceprint_document_clear(invoiceprint_document *document);

/* The number of rows added so far; 0 for no document. */
int INVOICEPRINT_CALL invoiceprint_document_get_row_count(invoiceprint_document *document);

/* Appends a simple value (a key set twice keeps both; the first counts). 1, or 0 for no
 * document, a null text or (_utf8) a text that GBK cannot hold. */
int INVOICEPRINT_CALL invoiceprint_document_set_value(invoiceprint_document *document, const char *key, const char *value);
int INVOICEPRINT_CALL invoiceprint_document_set_value_utf8(invoiceprint_document *document, const char *key, const char *value);

/* Stores a property (the INVOICEPRINT_* numbers above; other numbers are ignored). 1, or 0 for
 * no document. */
int INVOICEPRINT_CALL invoiceprint_document_set_property(invoiceprint_document *document, int number, int value);

/* 1 when the latest check of the process closes an invoice after the item at this position
 * (0..99), else 0. Any live document may be asked. */
int INVOICEPRINT_CALL invoiceprint_document_is_invoice_break(invoiceprint_document *document, int position);

/* A new empty row, not yet part of the document; null when it cannot be made. Every row is
 * handed to invoiceprint_document_add_row, which takes it over; a row never added is destroyed
 * with the document that made it. After either, the row is refused (0) by every function. */
invoiceprint_row *INVOICEPRINT_CALL invoiceprint_document_new_row(invoiceprint_document *document);

/* Sets a key of the row (a key set again keeps the last value). 1, or 0 for no row (null, added
 * already, destroyed with its document, not a row), a null text or (_utf8) a text that GBK cannot
 * hold. */
int INVOICEPRINT_CALL invoiceprint_row_set_value(invoiceprint_row *row, const char *key, const char *value);
int INVOICEPRINT_CALL invoiceprint_row_set_value_utf8(invoiceprint_row *row, const char *key, const char *value);

/* Appends the row to the document and destroys the row. 1 added; 0 for no row (null, added
 * already, destroyed with its document, not a row: nothing is done), or for no document (a live
 * row is destroyed all the same, so it never leaks). A row may go to a document other than the
 * one that made it. */
int INVOICEPRINT_CALL invoiceprint_document_add_row(invoiceprint_document *document, invoiceprint_row *row);

/* --- Check and print ----------------------------------------------------------------------- */

/* 1 the items pass; 0 they do not, with the error pair set (also for a null or released
 * document: error 6). invoiceprint_document_is_invoice_break then tells where invoices end. */
int INVOICEPRINT_CALL invoiceprint_check_invoice(invoiceprint_printer *printer, invoiceprint_document *document);

/* Prints an invoice in its copies, or a summary report: 1 printed, 0 failed (the operator is told
 * why through the operator-message handler below). The document is not changed. */
int INVOICEPRINT_CALL invoiceprint_print_invoice(invoiceprint_printer *printer, invoiceprint_document *document);
int INVOICEPRINT_CALL invoiceprint_print_summary(invoiceprint_printer *printer, invoiceprint_document *document);

/* --- What the printer says: its state, and its confirmation of each page ------------------ */

/* A printer on a two-way line (a serial port, a network printer, a USB printer-class port) can
 * tell its state and confirm each page. The setting is per printer and holds for its later jobs:
 *
 *   OFF   (the default) nothing is asked; the printer gets exactly the bytes the C++ interface
 *         sends, and a job is "printed" when the device took every byte;
 *   ON    before a job's first byte the printer's state is asked (DLE EOT 1..4): paper out, cover
 *         open, an error or offline fail the job (0, an operator message saying which) with
 *         nothing of it sent, as does a printer that does not answer within 1 s; after every page
 *         (each copy of an invoice, and a summary) the printer is asked in sequence (GS r 1) and
 *         the job fails (0, a message naming the copy) when its answer does not come within
 *         2 s + 50 ms for every 11 bytes sent since its last answer;
 *   AUTO  as ON for a printer that answers; one that does not answer the first question in 1 s
 *         (a write-only cable, an older printer) or a device with no way back (a file) gets the
 *         job as with OFF, and the job is sent, not confirmed.
 *
 * The progress handler's last call for a confirmed page comes after the printer's answer. */
enum {
    INVOICEPRINT_CONFIRM_OFF = 0,
    INVOICEPRINT_CONFIRM_ON = 1,
    INVOICEPRINT_CONFIRM_AUTO = 2
};

/* Sets the printer's confirmation mode: 1, or 0 (nothing changes) for a null printer or another
 * mode. */
int invoiceprint_set_confirmation(invoiceprint_printer *printer, int mode);

/* The mode set; INVOICEPRINT_CONFIRM_OFF for a null printer. */
int invoiceprint_get_confirmation(invoiceprint_printer *printer);

/* How the last invoiceprint_print_invoice or _summary of this printer (or the C++ PrintInvoice or
 * PrintSummary of its object) ended. */
enum {
    INVOICEPRINT_JOB_FAILED = 0,     /* the print returned 0, or none has run */
    INVOICEPRINT_JOB_CONFIRMED = 1,  /* the printer answered after every page */
    INVOICEPRINT_JOB_SENT = 2        /* every byte went out; nothing confirmed it */
};
int invoiceprint_get_job_outcome(invoiceprint_printer *printer);

/* The printer's state: each field 1 or 0, and the four answer bytes as they came (to DLE EOT 1,
 * 2, 3 and 4: printer, offline cause, error cause, paper sensor). */
typedef struct invoiceprint_status {
    int online;
    int paper_out;
    int paper_near_end;
    int cover_open;
    int error;
    unsigned char raw[4];
} invoiceprint_status;

/* Asks the open device's printer its state, whatever the confirmation mode: 1 with *status
 * filled when it answered every question within 1 s each; 0 with *status all zero when it did
 * not, the device is not open or has no way back (a file); 0 for a null printer or status. */
int invoiceprint_query_status(invoiceprint_printer *printer, invoiceprint_status *status);

/* The C++ object (IInvoicePrint *, InvoicePrint.h) behind the handle, for a C++ host that drives
 * one printer through both interfaces; it belongs to the handle and ends with
 * invoiceprint_release. Null for a null printer. */
void *invoiceprint_get_object(invoiceprint_printer *printer);

/* --- Handlers a host registers ------------------------------------------------------------- */

/* Operator messages (a failed print, a failed printer initialisation): the text and the icon
 * (1 stop, 0 none). Returning counts as the operator's acknowledgement, so a GUI host returns
 * once its dialog is closed. */
typedef void (INVOICEPRINT_CALL *invoiceprint_operator_message_handler)(void *user_data, const char *text, int icon);

/* Progress of a page send: after each chunk, the bytes of the page sent so far and the page's
 * size (bytes_sent reaches bytes_total with the last chunk; each copy is a page of its own). */
typedef void (INVOICEPRINT_CALL *invoiceprint_progress_handler)(void *user_data, int bytes_sent, int bytes_total);

/* Registers the process-wide operator-message handler, replacing any earlier one; a null fn
 * clears it. Called outside a handler, it returns once the handler it replaced has returned on
 * every thread, so that handler's user_data may be freed then (from inside a handler it does not
 * wait). The plain form receives the text in GBK, the _utf8 form in UTF-8; one handler is
 * registered at a time, whichever form registered it.
 *
 * Who is told: a registered handler; else a function InvoicePrintOperatorMessage that the host
 * program exports (see InvoicePrint.h); else the text goes to standard error in UTF-8 and, when
 * the process has a terminal, the library waits there for Enter. On Windows the last is a message
 * box, and where none can be shown (a service, no desktop) standard error in UTF-8 and the
 * debugger output (OutputDebugStringW). */
void INVOICEPRINT_CALL invoiceprint_set_operator_message_handler(invoiceprint_operator_message_handler fn, void *user_data);
void INVOICEPRINT_CALL invoiceprint_set_operator_message_handler_utf8(invoiceprint_operator_message_handler fn, void *user_data);

/* Registers the process-wide progress handler, replacing any earlier one; a null fn clears it;
 * it waits for the handler it replaced as the one above does.
 * A registered handler comes before a function InvoicePrintProgress that the host program
 * exports (see InvoicePrint.h). */
void INVOICEPRINT_CALL invoiceprint_set_progress_handler(invoiceprint_progress_handler fn, void *user_data);

/* Both handlers are called on the thread that called the print (or the command), while it runs,
 * with user_data as it was registered; the text is valid only during the call. A handler must
 * return, and must not call back into a print, a check or a command, nor release a printer: while
 * a handler runs, the library refuses those (with 0, or by doing nothing). It may register or
 * clear handlers, fill and release documents, and read error texts. Its print holds its printer
 * and the template while it runs: a handler must not wait for another thread that uses that
 * printer or loads a template. */

/* --- Document rules ------------------------------------------------------------------------ */

/* invoiceprint_document_set_value and invoiceprint_row_set_value store what they are given, and
 * the library reads it leniently (an amount stops at its first other character, a date is taken
 * digit by digit). A rules handle gives the strict reading beside them: each value held to the
 * accepted forms of its key, rewritten to the text the library reads, the rest refused with a
 * one-line reason naming the key, the row and the accepted form; and a validation of a whole
 * document against the loaded template that keeps every finding (errors: what would print a
 * wrong tax invoice; warnings: a text printed in part, a value printed as written that is
 * probably not meant). The C++ form is IInvoicePrintRules (InvoicePrintRules.h); the rules,
 * kinds and relax bits are the same. A rules handle is used on one thread at a time (any number
 * of handles on as many threads); the texts it returns stay valid until its next check, set,
 * validation or release. A validation reads the template as a print does: it waits for a load
 * under way, and a load waits for it. */
typedef struct invoiceprint_rules invoiceprint_rules;

/* Document kinds. */
enum {
    INVOICEPRINT_INVOICE_DOCUMENT = 0,
    INVOICEPRINT_CHECK_DOCUMENT = 1,
    INVOICEPRINT_SUMMARY_DOCUMENT = 2
};

/* Rules of the validation a host may relax, for forms printed so on purpose (a relaxed error is
 * kept as a warning); the names are what invoiceprint_rules_finding_rule gives. */
enum {
    INVOICEPRINT_ALLOW_EMPTY = 1,          /* "empty": no items or no number; a summary of nothing */
    INVOICEPRINT_ALLOW_NO_ISSUE_DATE = 2,  /* "no-date": no 开票日期 (a summary: no period) */
    INVOICEPRINT_ALLOW_NO_FISCAL_CODE = 4, /* "no-fiscal-code": no 税控码 */
    INVOICEPRINT_ALLOW_NO_MACHINE_NO = 8,  /* "no-machine-no": no 机器号码 */
    INVOICEPRINT_ALLOW_TOTAL_MISMATCH = 16 /* "total": a 合计小写 other than the sum of the items */
};

/* A new rules handle, or null when it cannot be made. End it with invoiceprint_rules_release
 * (null does nothing); a released handle must not be used again. */
invoiceprint_rules *invoiceprint_rules_create(void);
void invoiceprint_rules_release(invoiceprint_rules *rules);

/* The rule of key for value at row (0 the document's values, N row N) of a document of kind:
 * 1 accepted, 2 accepted with a warning, 0 refused; -1 for a null handle or text, a kind outside
 * 0..2 or a negative row. A key without a rule is accepted unchanged. The _utf8 form refuses (0)
 * a text that GBK cannot hold. */
int invoiceprint_rules_check_value(invoiceprint_rules *rules, int kind, int row, const char *key, const char *value);
int invoiceprint_rules_check_value_utf8(invoiceprint_rules *rules, int kind, int row, const char *key,
                                        const char *value);

/* The last check's value in the form the library reads ("2024-03-15 09:30" gives "202403150930";
 * a refused value is given as it was), and its reason: the refusal or the warning, "" when none.
 * "" for a null handle. */
const char *invoiceprint_rules_value(invoiceprint_rules *rules);
const char *invoiceprint_rules_value_utf8(invoiceprint_rules *rules);
const char *invoiceprint_rules_reason(invoiceprint_rules *rules);
const char *invoiceprint_rules_reason_utf8(invoiceprint_rules *rules);

/* The check, then, unless refused, invoiceprint_document_set_value of the accepted form: 1
 * stored, 2 stored with a warning, 0 refused (nothing stored; the reason says why); -1 as the
 * check, and for a null or released document. */
int invoiceprint_rules_set_value(invoiceprint_rules *rules, invoiceprint_document *document, int kind,
                                 const char *key, const char *value);
int invoiceprint_rules_set_value_utf8(invoiceprint_rules *rules, invoiceprint_document *document, int kind,
                                      const char *key, const char *value);

/* The same for a row not yet added; row_number (1, 2, ...) is its place in the document, named in
 * the reason. -1 also for a null row or a row_number below 1. */
int invoiceprint_rules_set_row_value(invoiceprint_rules *rules, invoiceprint_row *row, int row_number, int kind,
                                     const char *key, const char *value);
int invoiceprint_rules_set_row_value_utf8(invoiceprint_rules *rules, invoiceprint_row *row, int row_number, int kind,
                                          const char *key, const char *value);

/* Validates the document as kind against the template the printer has loaded (without one, the
 * fit of the printed fields is not checked, and for an invoice a warning says so); relax is a
 * set of INVOICEPRINT_ALLOW_* bits. Returns the number of errors (0: it may be printed), or -1
 * for a null handle, printer or document, a released document, a kind outside 0..2 or unknown
 * relax bits, with no findings kept. */
int invoiceprint_rules_validate(invoiceprint_rules *rules, invoiceprint_printer *printer,
                                invoiceprint_document *document, int kind, int relax);

/* The findings of the last validation, by index 0 .. count - 1, in a fixed order (the values,
 * the rows, then the document as a whole). For an index outside that range or a null handle:
 * 0, -1 and "" respectively. */
int invoiceprint_rules_finding_count(invoiceprint_rules *rules);
int invoiceprint_rules_finding_is_error(invoiceprint_rules *rules, int index);  /* 1 error, 0 warning */
int invoiceprint_rules_finding_row(invoiceprint_rules *rules, int index);       /* 0 values, N row N */
/* The rule's name (ASCII): form, length, number-text, control, rows, empty, no-date,
 * no-fiscal-code, no-machine-no, total, fit, range, template. */
const char *invoiceprint_rules_finding_rule(invoiceprint_rules *rules, int index);
/* The key the finding is about ("" for the document as a whole) and its one-line reason. */
const char *invoiceprint_rules_finding_key(invoiceprint_rules *rules, int index);
const char *invoiceprint_rules_finding_key_utf8(invoiceprint_rules *rules, int index);
const char *invoiceprint_rules_finding_reason(invoiceprint_rules *rules, int index);
const char *invoiceprint_rules_finding_reason_utf8(invoiceprint_rules *rules, int index);

#ifdef __cplusplus
}
#endif

#endif /* INVOICEPRINT_C_INVOICEPRINT_H */
