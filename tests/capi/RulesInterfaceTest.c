/* The document rules of the C interface from a program compiled as C: the shared table of
 * accepted and refused values (tests/data/rule-cases.tsv) through invoiceprint_rules_check_value
 * and the set functions, the validation of whole documents against the example template, and
 * every new function with each pointer null in turn.
 *
 *   c_rules_test SOURCE_DIR
 *
 * Exit status 0 when every check passed; each failure is reported with its line. */
#include "invoiceprint/invoiceprint.h"

#include "CChecks.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>


/* Copies each argument into a local, so a call passed as actual runs once although its result is
   compared and then printed. Both must be non-null, since strcmp reads them. A mismatch is
   reported with the source text of actual and the test goes on. */
#define CHECK_TEXT(actual, expected)                                                              \
    do {                                                                                          \
        const char *a_ = (actual), *e_ = (expected);                                              \
        if (strcmp(a_, e_) != 0) {                                                                \
            CheckFailed(__FILE__, __LINE__, #actual);                                             \
            fprintf(stderr, "  is       \"%s\"\n  expected \"%s\"\n", a_, e_);                    \
        }                                                                                         \
    } while (0)

/* <NN> in the table is the byte 0xNN: decoded in place. */
static void Decode(char *text) {
    /* Decoding in place works because out can't overtake in: each step writes one byte and reads
       one or four. */
    char *out = text;
    for (const char *in = text; *in != '\0';) {
        unsigned byte;
        /* The tests run left to right and stop at the terminator, so a short tail such as "<F" is
           not read past its end. "<FF>" becomes the single byte 0xFF; "<zz>" fails the sscanf and
           is copied as it stands. */
        if (in[0] == '<' && in[1] != '\0' && in[2] != '\0' && in[3] == '>' && sscanf(in + 1, "%2X", &byte) == 1) {
            *out++ = (char)byte;
            in += 4;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
}

/* A name other than "invoice" or "check" counts as a summary, so a misspelt kind in the table is
   not reported here but shows up as a wrong outcome, if at all. */
static int Kind(const char *name) {
    if (strcmp(name, "invoice") == 0) return INVOICEPRINT_INVOICE_DOCUMENT;
    if (strcmp(name, "check") == 0) return INVOICEPRINT_CHECK_DOCUMENT;
    return INVOICEPRINT_SUMMARY_DOCUMENT;
}

/* Gives the numbers the check and set functions return: 1 accepted, 2 accepted with a warning, 0
   refused. Other words count as refused. The -1 of a bad call is not among them, so a row that
   gets -1 fails its check. */
static int Outcome(const char *name) {
    if (strcmp(name, "accepted") == 0) return 1;
    if (strcmp(name, "warned") == 0) return 2;
    return 0;
}

/* Every row of the table: the check gives the outcome, the value as read and the reason; the set
 * functions give the same outcome. */
static void RunTable(const char *sourceDir, invoiceprint_printer *printer) {
    char path[1024], line[4096];
    FILE *table;
    int rows = 0;
    invoiceprint_rules *rules = invoiceprint_rules_create();
    snprintf(path, sizeof path, "%s/tests/data/rule-cases.tsv", sourceDir);
    table = fopen(path, "r");
    CHECK(table != NULL && rules != NULL);
    /* The loop below needs both pointers, so the function ends here once the failure is reported. */
    if (table == NULL || rules == NULL) return;
    while (fgets(line, sizeof line, table) != NULL) {
        char *field[7];
        int n = 0, row, kind, outcome, got;
        char *p = line;
        invoiceprint_document *document;
        invoiceprint_row *handle;
        char value[1024];
        if (line[0] == '#') continue;
        /* strcspn gives the length when there is no newline, so a last line without one is handled
           too. This comes before the split because the newline would otherwise stay in the last
           field, the expected reason. */
        line[strcspn(line, "\n")] = '\0';
        /* Each tab is overwritten with a terminator and the next field starts one past it, so the
           fields point into line. Empty fields are kept, which strtok would not do: "a\t\tb" gives
           "a", "" and "b". After seven fields the splitting stops, and a further tab stays inside
           the last one. */
        for (field[n++] = p; n < 7 && (p = strchr(p, '\t')) != NULL; field[n++] = ++p) *p = '\0';
        if (n != 7) {
            fprintf(stderr, "a table row of %d fields: %s\n", n, line);
            /* A malformed row counts as a failure but not in rows, and the rest of the table is
               still run. A blank line ends up here as well, with one field. */
            ++failures;
            continue;
        }
        ++rows;
        kind = Kind(field[0]);
        /* 0 stands for the values of the document itself, 1 and up for an item row. */
        row = atoi(field[1]);
        outcome = Outcome(field[4]);
        /* The value is decoded in a copy, so field[3] keeps its readable <NN> form for the message
           below. */
        snprintf(value, sizeof value, "%s", field[3]);
        Decode(value);
        Decode(field[5]);
        got = invoiceprint_rules_check_value_utf8(rules, kind, row, field[2], value);
        /* CHECK names a source line that is the same for the whole table, so the key and value are
           printed here to tell which row failed. */
        if (got != outcome) fprintf(stderr, "row \"%s\" \"%s\": %d\n", field[2], field[3], got);
        CHECK(got == outcome);
        /* The handle holds the result of its latest call, so value and reason are read before the
           set functions below use the same handle. */
        CHECK_TEXT(invoiceprint_rules_value_utf8(rules), field[5]);
        CHECK_TEXT(invoiceprint_rules_reason_utf8(rules), field[6]);
        /* Storing it gives the same answer. */
        document = invoiceprint_create_invoice_data(printer);
        if (row == 0) {
            CHECK(invoiceprint_rules_set_value_utf8(rules, document, kind, field[2], value) == outcome);
            /* A document value must not create an item row as a side effect. */
            CHECK(invoiceprint_document_get_row_count(document) == 0);
        } else {
            /* The document is new for each table row, so values stored for an earlier row can't
               affect this one. */
            handle = invoiceprint_document_new_row(document);
            /* The value is set before the row is added, because adding ends the use of the handle:
               a later set returns -1, as NullPointers shows. The row number is passed in, so a
               rule for a later row can be tried on a document with a single row. */
            CHECK(invoiceprint_rules_set_row_value_utf8(rules, handle, row, kind, field[2], value) == outcome);
            invoiceprint_document_add_row(document, handle);
        }
        CHECK_TEXT(invoiceprint_rules_reason_utf8(rules), field[6]);
        invoiceprint_document_release(document);
    }
    fclose(table);
    /* Without this an empty or cut-off table would pass, as no check in the loop would have run. */
    CHECK(rows > 80);
    invoiceprint_rules_release(rules);
}

/* The GBK forms take and give GBK: the key 合计小写 and its reason. */
static void GbkForms(invoiceprint_printer *printer) {
    /* Written as byte escapes, so the GBK bytes don't depend on the encoding of this source file. */
    static const char total[] = "\xBA\xCF\xBC\xC6\xD0\xA1\xD0\xB4"; /* 合计小写 */
    invoiceprint_rules *rules = invoiceprint_rules_create();
    invoiceprint_document *document = invoiceprint_create_invoice_data(printer);
    /* The leading space is dropped in reading: the value is accepted and comes back as "12.5". */
    CHECK(invoiceprint_rules_check_value(rules, INVOICEPRINT_INVOICE_DOCUMENT, 0, total, " 12.5") == 1);
    CHECK_TEXT(invoiceprint_rules_value(rules), "12.5");
    CHECK(invoiceprint_rules_check_value(rules, INVOICEPRINT_INVOICE_DOCUMENT, 0, total, "1,0") == 0);
    /* 27 bytes are compared: 8 for the opening up to the quote, 8 for the key, 4 for the
       punctuation, 3 for "1,0" and 4 for the closing quote and " is". The rest of the sentence is
       left open. */
    CHECK(strncmp(invoiceprint_rules_reason(rules), "values \"\xBA\xCF\xBC\xC6\xD0\xA1\xD0\xB4\": \"1,0\" is not", 27) == 0);
    CHECK(invoiceprint_rules_set_value(rules, document, INVOICEPRINT_INVOICE_DOCUMENT, total, "1,0") == 0);
    CHECK(invoiceprint_rules_set_value(rules, document, INVOICEPRINT_INVOICE_DOCUMENT, total, "12.5") == 1);
    /* A text GBK cannot hold is refused by the UTF-8 forms, with a reason. */
    CHECK(invoiceprint_rules_check_value_utf8(rules, INVOICEPRINT_INVOICE_DOCUMENT, 0, "\xE5\xBC\x80\xE7\xA5\xA8\xE4\xBA\xBA",
                                              "\xF0\x9F\x98\x80") == 0);
    CHECK(strstr(invoiceprint_rules_reason_utf8(rules), "GBK") != NULL);
    /* 0xFF can't occur in UTF-8. The result is 0, a refused value, and not the -1 that marks a bad
       call. */
    CHECK(invoiceprint_rules_set_value_utf8(rules, document, INVOICEPRINT_INVOICE_DOCUMENT, "k", "\xFF") == 0);
    invoiceprint_document_release(document);
    invoiceprint_rules_release(rules);
}

/* A complete example invoice in UTF-8. */
static invoiceprint_document *Invoice(invoiceprint_printer *printer, const char *number, const char *total) {
    invoiceprint_document *document = invoiceprint_create_invoice_data(printer);
    /* The row is filled before it is added, and its amount is fixed at 12.50, which is what a
       given total has to match. The caller releases the returned document. */
    invoiceprint_row *row = invoiceprint_document_new_row(document);
    /* The values go in through the plain setters, not the rules ones, so that judging them is left
       to the later validation. The literals reach the _utf8 functions as they stand, so this file
       must be compiled as UTF-8. */
    invoiceprint_document_set_value_utf8(document, "机打号码", number);
    invoiceprint_document_set_value_utf8(document, "开票日期", "202403150930");
    invoiceprint_document_set_value_utf8(document, "机器号码", "0000123456789012");
    invoiceprint_document_set_value_utf8(document, "税控码", "12345678901234567890");
    /* NULL leaves the key out altogether, which is how the case of the missing total is built. */
    if (total != NULL) invoiceprint_document_set_value_utf8(document, "合计小写", total);
    invoiceprint_row_set_value_utf8(row, "名称", "笔");
    invoiceprint_row_set_value_utf8(row, "金额", "12.50");
    invoiceprint_document_add_row(document, row);
    return document;
}

static void Validation(const char *sourceDir) {
    char path[1024];
    invoiceprint_printer *printer = invoiceprint_create();
    invoiceprint_rules *rules = invoiceprint_rules_create();
    /* The three documents share their other values: good passes, wide has a number of nine digits,
       noTotal lacks the total. */
    invoiceprint_document *good = Invoice(printer, "99999999", "12.50");
    invoiceprint_document *wide = Invoice(printer, "100000000", "12.50");
    invoiceprint_document *noTotal = Invoice(printer, "1", NULL);

    /* Without a template only the values are checked, and a warning says so. */
    CHECK(invoiceprint_rules_validate(rules, printer, good, INVOICEPRINT_INVOICE_DOCUMENT, 0) == 0);
    /* The result stays 0 although there is a finding: a warning does not make a document fail. */
    CHECK(invoiceprint_rules_finding_count(rules) == 1);
    CHECK(invoiceprint_rules_finding_is_error(rules, 0) == 0);
    CHECK_TEXT(invoiceprint_rules_finding_rule(rules, 0), "template");

    snprintf(path, sizeof path, "%s/examples/invoice-fixed.ini", sourceDir);
    /* The template stays loaded in the printer, so the check without one had to come first. */
    CHECK(invoiceprint_execute_text_command(printer, INVOICEPRINT_LOAD_TEMPLATE, path, 0) == 1);
    CHECK(invoiceprint_rules_validate(rules, printer, good, INVOICEPRINT_INVOICE_DOCUMENT, 0) == 0);
    /* The same document now gives no finding, so the earlier warning came from the absent template
       alone. */
    CHECK(invoiceprint_rules_finding_count(rules) == 0);
    /* 100000000 does not fit the form's eight digits. */
    CHECK(invoiceprint_rules_validate(rules, printer, wide, INVOICEPRINT_INVOICE_DOCUMENT, 0) == 1);
    CHECK(invoiceprint_rules_finding_count(rules) == 1);
    CHECK(invoiceprint_rules_finding_is_error(rules, 0) == 1);
    /* Row 0 means the finding concerns a document value, not an item row. */
    CHECK(invoiceprint_rules_finding_row(rules, 0) == 0);
    CHECK_TEXT(invoiceprint_rules_finding_rule(rules, 0), "fit");
    CHECK_TEXT(invoiceprint_rules_finding_key_utf8(rules, 0), "机打号码");
    CHECK_TEXT(invoiceprint_rules_finding_key(rules, 0), "\xBB\xFA\xB4\xF2\xBA\xC5\xC2\xEB");
    /* The whole sentence is compared, numbers included: nine digits in a width of 8 lose the last
       one, so 100000000 would print as 10000000. */
    CHECK_TEXT(invoiceprint_rules_finding_reason_utf8(rules, 0),
               "values \"机打号码\" \"100000000\" does not fit [发票号] of the template (列 = 38, 宽度 = 8, a line of 48 "
               "bytes), so \"10000000\" is printed");
    /* 17 bytes cover the opening, the 8 GBK bytes of the key and its closing quote. */
    CHECK(strncmp(invoiceprint_rules_finding_reason(rules, 0), "values \"\xBB\xFA\xB4\xF2\xBA\xC5\xC2\xEB\"", 17) == 0);
    /* Outside the findings. */
    CHECK(invoiceprint_rules_finding_is_error(rules, 1) == 0 && invoiceprint_rules_finding_row(rules, 1) == -1);
    /* A row outside the findings is -1, because 0 already means the document itself. */
    CHECK(invoiceprint_rules_finding_row(rules, -1) == -1);
    /* Text getters answer a bad index with an empty string, not null, so the result can go
       straight to strcmp. */
    CHECK_TEXT(invoiceprint_rules_finding_rule(rules, 1), "");
    CHECK_TEXT(invoiceprint_rules_finding_reason_utf8(rules, -1), "");
    /* The missing total: an error, a warning when relaxed; again on the same handle. */
    CHECK(invoiceprint_rules_validate(rules, printer, noTotal, INVOICEPRINT_INVOICE_DOCUMENT, 0) == 1);
    /* Index 0 is now the missing total, no longer the "fit" finding: each validation replaces the
       findings of the last. */
    CHECK_TEXT(invoiceprint_rules_finding_rule(rules, 0), "total");
    CHECK(invoiceprint_rules_validate(rules, printer, noTotal, INVOICEPRINT_INVOICE_DOCUMENT,
                                      INVOICEPRINT_ALLOW_TOTAL_MISMATCH) == 0);
    CHECK(invoiceprint_rules_finding_count(rules) == 1 && invoiceprint_rules_finding_is_error(rules, 0) == 0);
    /* A refused call keeps no findings of the one before; the next call works again. */
    CHECK(invoiceprint_rules_validate(rules, printer, noTotal, 3, 0) == -1);
    CHECK(invoiceprint_rules_finding_count(rules) == 0);
    CHECK(invoiceprint_rules_validate(rules, printer, noTotal, -1, 0) == -1);
    /* Options are accepted from 0 to 31, so 32 and -1 lie just outside; 31 sets all five bits at
       once and is valid, and with it the missing total is no error. */
    CHECK(invoiceprint_rules_validate(rules, printer, noTotal, INVOICEPRINT_INVOICE_DOCUMENT, 32) == -1);
    CHECK(invoiceprint_rules_validate(rules, printer, noTotal, INVOICEPRINT_INVOICE_DOCUMENT, -1) == -1);
    CHECK(invoiceprint_rules_validate(rules, printer, noTotal, INVOICEPRINT_INVOICE_DOCUMENT, 31) == 0);
    /* The kind belongs to the call, not to the document, so the same data can be judged as a
       check. */
    CHECK(invoiceprint_rules_validate(rules, printer, good, INVOICEPRINT_CHECK_DOCUMENT, 0) == 0);
    /* A released document is refused. */
    invoiceprint_document_release(wide);
    /* The stale pointer is passed on purpose: the library has to recognise it and return -1. */
    CHECK(invoiceprint_rules_validate(rules, printer, wide, INVOICEPRINT_INVOICE_DOCUMENT, 0) == -1);

    invoiceprint_document_release(good);
    invoiceprint_document_release(noTotal);
    invoiceprint_rules_release(rules);
    invoiceprint_release(printer);
}

/* Every pointer argument null in turn, and the arguments out of range. */
static void NullPointers(void) {
    invoiceprint_printer *printer = invoiceprint_create();
    invoiceprint_rules *rules = invoiceprint_rules_create();
    invoiceprint_document *document = invoiceprint_create_invoice_data(printer);
    invoiceprint_row *row = invoiceprint_document_new_row(document);
    const int I = INVOICEPRINT_INVOICE_DOCUMENT;

    CHECK(invoiceprint_rules_check_value(NULL, I, 0, "k", "v") == -1);
    CHECK(invoiceprint_rules_check_value(rules, I, 0, NULL, "v") == -1);
    CHECK(invoiceprint_rules_check_value(rules, I, 0, "k", NULL) == -1);
    CHECK(invoiceprint_rules_check_value(rules, 3, 0, "k", "v") == -1);
    CHECK(invoiceprint_rules_check_value(rules, -1, 0, "k", "v") == -1);
    CHECK(invoiceprint_rules_check_value(rules, I, -1, "k", "v") == -1);
    /* A valid call with the same "k" and "v" is accepted, so the refusals around it come from the
       one argument changed. */
    CHECK(invoiceprint_rules_check_value(rules, INVOICEPRINT_SUMMARY_DOCUMENT, 0, "k", "v") == 1);
    CHECK(invoiceprint_rules_check_value_utf8(NULL, I, 0, "k", "v") == -1);
    CHECK(invoiceprint_rules_check_value_utf8(rules, I, 0, NULL, "v") == -1);
    CHECK(invoiceprint_rules_check_value_utf8(rules, I, 0, "k", NULL) == -1);
    CHECK(invoiceprint_rules_check_value_utf8(rules, 3, 0, "k", "v") == -1);
    CHECK_TEXT(invoiceprint_rules_value(NULL), "");
    CHECK_TEXT(invoiceprint_rules_value_utf8(NULL), "");
    CHECK_TEXT(invoiceprint_rules_reason(NULL), "");
    CHECK_TEXT(invoiceprint_rules_reason_utf8(NULL), "");
    /* After a refused call the handle holds no value of an earlier one. */
    CHECK_TEXT(invoiceprint_rules_value(rules), "");

    CHECK(invoiceprint_rules_set_value(NULL, document, I, "k", "v") == -1);
    CHECK(invoiceprint_rules_set_value(rules, NULL, I, "k", "v") == -1);
    CHECK(invoiceprint_rules_set_value(rules, document, I, NULL, "v") == -1);
    CHECK(invoiceprint_rules_set_value(rules, document, I, "k", NULL) == -1);
    CHECK(invoiceprint_rules_set_value(rules, document, 3, "k", "v") == -1);
    CHECK(invoiceprint_rules_set_value_utf8(NULL, document, I, "k", "v") == -1);
    CHECK(invoiceprint_rules_set_value_utf8(rules, NULL, I, "k", "v") == -1);
    CHECK(invoiceprint_rules_set_value_utf8(rules, document, I, NULL, "v") == -1);
    CHECK(invoiceprint_rules_set_value_utf8(rules, document, I, "k", NULL) == -1);
    CHECK(invoiceprint_rules_set_row_value(NULL, row, 1, I, "k", "v") == -1);
    CHECK(invoiceprint_rules_set_row_value(rules, NULL, 1, I, "k", "v") == -1);
    CHECK(invoiceprint_rules_set_row_value(rules, row, 1, I, NULL, "v") == -1);
    CHECK(invoiceprint_rules_set_row_value(rules, row, 1, I, "k", NULL) == -1);
    /* Item rows count from 1. Row 0, valid in check_value for the document itself, is refused
       here. */
    CHECK(invoiceprint_rules_set_row_value(rules, row, 0, I, "k", "v") == -1);
    /* The accepted case for the row setters. It has to run before the row is added further down,
       when the handle goes stale. */
    CHECK(invoiceprint_rules_set_row_value(rules, row, 1, I, "k", "v") == 1);
    CHECK(invoiceprint_rules_set_row_value_utf8(NULL, row, 1, I, "k", "v") == -1);
    CHECK(invoiceprint_rules_set_row_value_utf8(rules, NULL, 1, I, "k", "v") == -1);
    CHECK(invoiceprint_rules_set_row_value_utf8(rules, row, 1, I, NULL, "v") == -1);
    CHECK(invoiceprint_rules_set_row_value_utf8(rules, row, 1, I, "k", NULL) == -1);
    CHECK(invoiceprint_rules_set_row_value_utf8(rules, row, 0, I, "k", "v") == -1);

    CHECK(invoiceprint_rules_validate(NULL, printer, document, I, 0) == -1);
    CHECK(invoiceprint_rules_validate(rules, NULL, document, I, 0) == -1);
    CHECK(invoiceprint_rules_validate(rules, printer, NULL, I, 0) == -1);
    /* Without a handle the getters give neutral answers: count 0, no error, row -1 and empty
       texts. */
    CHECK(invoiceprint_rules_finding_count(NULL) == 0);
    CHECK(invoiceprint_rules_finding_is_error(NULL, 0) == 0);
    CHECK(invoiceprint_rules_finding_row(NULL, 0) == -1);
    CHECK_TEXT(invoiceprint_rules_finding_rule(NULL, 0), "");
    CHECK_TEXT(invoiceprint_rules_finding_key(NULL, 0), "");
    CHECK_TEXT(invoiceprint_rules_finding_key_utf8(NULL, 0), "");
    CHECK_TEXT(invoiceprint_rules_finding_reason(NULL, 0), "");
    CHECK_TEXT(invoiceprint_rules_finding_reason_utf8(NULL, 0), "");
    CHECK(invoiceprint_rules_validate(rules, printer, document, 3, 0) == -1);
    CHECK(invoiceprint_rules_validate(rules, printer, document, -1, 0) == -1);
    CHECK(invoiceprint_rules_validate(rules, printer, document, I, 32) == -1);
    CHECK(invoiceprint_rules_validate(rules, printer, document, I, -1) == -1);
    /* Has no result to compare; the check is that the call returns. */
    invoiceprint_rules_release(NULL);

    /* Each stale handle in turn: the row once added, a row whose document was released, the
     * released document. */
    {
        /* A second document is released here, so that the first stays live for the closing checks
           of this block. */
        invoiceprint_document *released = invoiceprint_create_invoice_data(printer);
        /* Never added, so the release of its document is what makes this handle stale. */
        invoiceprint_row *orphan = invoiceprint_document_new_row(released);
        /* The row now belongs to the document, and its old handle no longer accepts values. */
        CHECK(invoiceprint_document_add_row(document, row) == 1);
        CHECK(invoiceprint_rules_set_row_value(rules, row, 1, I, "k", "v") == -1);
        CHECK(invoiceprint_rules_set_row_value_utf8(rules, row, 1, I, "k", "v") == -1);
        invoiceprint_document_release(released);
        CHECK(invoiceprint_rules_set_row_value(rules, orphan, 1, I, "k", "v") == -1);
        CHECK(invoiceprint_rules_set_row_value_utf8(rules, orphan, 1, I, "k", "v") == -1);
        CHECK(invoiceprint_rules_set_value(rules, released, I, "k", "v") == -1);
        CHECK(invoiceprint_rules_set_value_utf8(rules, released, I, "k", "v") == -1);
        CHECK(invoiceprint_rules_validate(rules, printer, released, I, 0) == -1);
        CHECK(invoiceprint_rules_finding_count(rules) == 0);
        /* The live ones still answer. */
        CHECK(invoiceprint_rules_set_value(rules, document, I, "k", "v") == 1);
        /* The document holds little more than "k", so the outcome is left open; only the -1 of a
           refused call would fail. */
        CHECK(invoiceprint_rules_validate(rules, printer, document, I, 31) >= 0);
    }

    invoiceprint_document_release(document);
    invoiceprint_rules_release(rules);
    invoiceprint_release(printer);
}

int main(int argc, char **argv) {
    invoiceprint_printer *printer;
    if (argc != 2) {
        fprintf(stderr, "usage: c_rules_test SOURCE_DIR\n");
        /* 2 marks a wrong call of the program, apart from 1 for failed checks. */
        return 2;
    }
    /* The table and the GBK checks share this printer, into which no template is loaded.
       Validation makes its own, so its template can't reach the other tests. */
    printer = invoiceprint_create();
    RunTable(argv[1], printer);
    GbkForms(printer);
    invoiceprint_release(printer);
    Validation(argv[1]);
    NullPointers();
    if (failures != 0) fprintf(stderr, "c_rules_test: %d checks failed\n", failures);
    /* The count is reduced to 0 or 1, since an exit status often keeps just the low eight bits and
       256 failures would then read as success. */
    return failures == 0 ? 0 : 1;
}
