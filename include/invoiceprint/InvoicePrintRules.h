/*
 * invoiceprint: the document rules for C++ hosts, beside InvoicePrint.h.
 *
 * IPrintData::SetValue and IPrintRow::SetValue store what they are given, and the library reads
 * it leniently (an amount stops at its first other character, a date is taken digit by digit),
 * as hosts of the first interface rely on. The rules object gives the strict reading beside it:
 *  - CheckValue holds one value to the accepted forms of its key, rewrites an accepted form to
 *    the text the library reads ("2024-03-15 09:30" to "202403150930", " 12.50 " to "12.50", a
 *    short machine number to its 16 digits) and refuses the rest with a one-line reason that
 *    names the key, the row and the accepted form; SetValue and SetRowValue store a value so;
 *  - Validate checks a whole document against the template the printer has loaded and keeps
 *    every finding: an error for what would print a wrong tax invoice (an invoice number, total,
 *    date, fiscal code or machine number its printed field cuts, a missing date, fiscal code or
 *    machine number, a total other than the sum of the items, more than 100 rows, a control byte
 *    in a printed value, a summary whose counts, amounts or ranges contradict each other), a
 *    warning for a text printed in part or a value printed as written that is probably not meant.
 *
 * Kinds (the kind argument): 0 an invoice, 1 a check, 2 a summary report. Rows: 0 names the
 * document's simple values, N (1, 2, ...) row N. Texts are GBK; the ...Utf8 operations give or
 * take UTF-8 (a text GBK cannot hold is refused as an input that cannot be stored).
 *
 * A rules object is made with CreateInvoicePrintRules and ended with Release; it keeps the
 * result of its last CheckValue / SetValue / SetRowValue and the findings of its last Validate,
 * and the texts it returns stay valid until its next such call or Release. It is used on one
 * thread at a time; any number of them may exist, on as many threads. Validate reads the
 * template as a print does: it waits for a template load under way, and a load waits for it.
 *
 * This header includes InvoicePrint.h only. The operations are called by position, like those of
 * IInvoicePrint: the order is part of the interface.
 */
#ifndef INVOICEPRINT_INVOICEPRINTRULES_H
#define INVOICEPRINT_INVOICEPRINTRULES_H

#include "invoiceprint/InvoicePrint.h"

/* The kinds of document. */
enum InvoicePrintDocumentKind {
    InvoicePrintInvoiceDocument = 0,
    InvoicePrintCheckDocument = 1,
    InvoicePrintSummaryDocument = 2
};

/* The rules of Validate a host may relax, for forms printed so on purpose; a relaxed error is
 * kept as a warning. Bits of the relax argument; the rule's name is what GetFindingRule gives. */
enum InvoicePrintRelax {
    InvoicePrintAllowEmpty = 1,          /* "empty": no items or no number; a summary of nothing */
    InvoicePrintAllowNoIssueDate = 2,    /* "no-date": no 开票日期 (a summary: no period) */
    InvoicePrintAllowNoFiscalCode = 4,   /* "no-fiscal-code": no 税控码 */
    InvoicePrintAllowNoMachineNo = 8,    /* "no-machine-no": no 机器号码 */
    InvoicePrintAllowTotalMismatch = 16  /* "total": a 合计小写 other than the sum of the items */
};

class IInvoicePrintRules {
public:
    /* 1. Destroys the object. */
    virtual void Release() = 0;
    /* 2. The rule of key for value at row (0 the values, N row N) of a document of kind:
     *    1 accepted, 2 accepted with a warning, 0 refused; -1 for a null text, a kind outside 0..2
     *    or a negative row. Keys without a rule are accepted unchanged. */
    virtual int CheckValue(int kind, int row, const char *key, const char *value) = 0;
    virtual int CheckValueUtf8(int kind, int row, const char *key, const char *value) = 0;
    /* 3. The last check's value as the library reads it (the value itself when refused), and its
     *    reason: the refusal or the warning, "" when there is none. */
    virtual const char *GetValue() = 0;
    virtual const char *GetValueUtf8() = 0;
    virtual const char *GetReason() = 0;
    virtual const char *GetReasonUtf8() = 0;
    /* 4. CheckValue, then, unless refused, IPrintData::SetValue of the accepted form: 1 stored,
     *    2 stored with a warning, 0 refused (nothing stored); -1 as CheckValue, and for a null or
     *    released document or one this library did not make. */
    virtual int SetValue(IPrintData *document, int kind, const char *key, const char *value) = 0;
    virtual int SetValueUtf8(IPrintData *document, int kind, const char *key, const char *value) = 0;
    /* 5. The same for a row that is not yet added; rowNumber (1, 2, ...) is the row's place in
     *    its document, named in the reason. -1 also for a null row or a rowNumber below 1. */
    virtual int SetRowValue(IPrintRow *row, int rowNumber, int kind, const char *key, const char *value) = 0;
    virtual int SetRowValueUtf8(IPrintRow *row, int rowNumber, int kind, const char *key, const char *value) = 0;
    /* 6. Validates document as kind against the template printer has loaded (without one, the
     *    fit of the printed fields is not checked, and for an invoice a warning says so). Returns
     *    the number of errors (0: the document may be printed), or -1 for a null printer, a null,
     *    released or foreign document, a kind outside 0..2 or relax bits outside 0..31, with no
     *    findings kept. */
    virtual int Validate(IInvoicePrint *printer, IPrintData *document, int kind, int relax) = 0;
    /* 7. The findings of the last Validate, by index 0 .. count - 1. Outside that range: 0, -1
     *    and "" respectively. */
    virtual int GetFindingCount() = 0;
    virtual int IsFindingError(int index) = 0;             /* 1 error, 0 warning */
    virtual int GetFindingRow(int index) = 0;              /* 0 the document or its values, N row N */
    virtual const char *GetFindingRule(int index) = 0;     /* ASCII: form, length, number-text,
                                                              control, rows, empty, no-date,
                                                              no-fiscal-code, no-machine-no,
                                                              total, fit, range, template */
    virtual const char *GetFindingKey(int index) = 0;      /* GBK; "" for the document as a whole */
    virtual const char *GetFindingKeyUtf8(int index) = 0;
    virtual const char *GetFindingReason(int index) = 0;   /* GBK, one line */
    virtual const char *GetFindingReasonUtf8(int index) = 0;

protected:
    ~IInvoicePrintRules() {}
};

extern "C" {

/* A new rules object, or null when it cannot be made. Exported beside CreateInvoicePrint (the
 * symbol version INVOICEPRINT_1.1; the DLL exports it undecorated). */
IInvoicePrintRules *INVOICEPRINT_CDECL CreateInvoicePrintRules(void);
typedef IInvoicePrintRules *(INVOICEPRINT_CDECL *CreateInvoicePrintRulesFn)(void);
#define INVOICEPRINT_RULES_FACTORY_SYMBOL "CreateInvoicePrintRules"
}

#endif /* INVOICEPRINT_INVOICEPRINTRULES_H */
