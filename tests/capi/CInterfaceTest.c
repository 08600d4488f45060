/* The C interface as a C host meets it: this program is compiled as C and linked with the built
 * shared library. It prints the example invoice and summary through invoiceprint.h and compares
 * the captures byte for byte with those of invoice-print, a C++ host of the same library printing
 * the same documents; it checks a split, fails a print on purpose and follows the operator
 * message through the handlers, and hands every function the misuse a foreign host may commit.
 *
 *   c_interface_test TOOL LIBRARY SOURCE_DIR FALLBACK_HOST
 *
 * Exit status 0 when every check passed; each failure is reported with its line. */
/* setgroups, for the run as another user. */
#define _DEFAULT_SOURCE 1
#include "invoiceprint/invoiceprint.h"

#include "CChecks.h"
#include "capi/HostSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static const char *tool, *library, *sourceDir, *fallbackHost;
static char workDir[512];

/* ---- files and processes ---------------------------------------------------------------- */

static void PathOf(char *out, size_t size, const char *dir, const char *name) {
    snprintf(out, size, "%s/%s", dir, name);
}

/* Runs argv with standard input from /dev/null, standard output discarded and standard error into
 * errPath (when given); returns the exit status, or -1. */
static int Run(char *const argv[], const char *errPath) {
    pid_t pid = fork();
    int status = -1;
    if (pid < 0) return -1;
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        if (in >= 0) dup2(in, STDIN_FILENO);
        if (out >= 0) dup2(out, STDOUT_FILENO);
        if (errPath != NULL) {
            int err = open(errPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) dup2(err, STDERR_FILENO);
        }
        execv(argv[0], argv);
        _exit(127);
    }
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

/* The C++ host's capture of one job: invoice-print COMMAND examples/DOCUMENT into capture. */
static int ToolCapture(const char *command, const char *document, const char *capture) {
    char documentPath[1024], templatePath[1024], libraryOption[1024];
    char *argv[10];
    snprintf(documentPath, sizeof documentPath, "%s/examples/%s", sourceDir, document);
    snprintf(templatePath, sizeof templatePath, "%s/examples/invoice-fixed.ini", sourceDir);
    snprintf(libraryOption, sizeof libraryOption, "%s", library);
    argv[0] = (char *)tool;
    argv[1] = (char *)command;
    argv[2] = documentPath;
    argv[3] = "--template";
    argv[4] = templatePath;
    argv[5] = "--capture";
    argv[6] = (char *)capture;
    argv[7] = "--library";
    argv[8] = libraryOption;
    argv[9] = NULL;
    return Run(argv, NULL);
}

static int SameFiles(const char *a, const char *b) {
    size_t lengthA = 0, lengthB = 0;
    char *dataA = ReadAll(a, &lengthA), *dataB = ReadAll(b, &lengthB);
    int same = dataA != NULL && dataB != NULL && lengthA > 0 && lengthA == lengthB &&
               memcmp(dataA, dataB, lengthA) == 0;
    if (!same) fprintf(stderr, "%s (%zu bytes) and %s (%zu bytes) differ\n", a, lengthA, b, lengthB);
    free(dataA);
    free(dataB);
    return same;
}

/* ---- the operator-message hook and handlers ------------------------------------------------ */

/* This program also exports the hook a C++ host may define, to show that a registered handler
 * comes before it. */
static int hookCalls = 0;
__attribute__((visibility("default"))) void InvoicePrintOperatorMessage(const char *gbkText, int icon) {
    (void)gbkText;
    (void)icon;
    ++hookCalls;
}

struct Received {
    int calls;
    char text[512];
    int icon;
    int nestedPrint;  /* the sum of what a print, a check and two commands from inside returned */
    invoiceprint_printer *printer;
    invoiceprint_document *document;
};

static void RecordMessage(void *userData, const char *text, int icon) {
    struct Received *r = (struct Received *)userData;
    ++r->calls;
    snprintf(r->text, sizeof r->text, "%s", text);
    r->icon = icon;
    if (r->printer != NULL) {
        r->nestedPrint = invoiceprint_print_invoice(r->printer, r->document) +
                         invoiceprint_check_invoice(r->printer, r->document) +
                         invoiceprint_execute_command(r->printer, INVOICEPRINT_IS_OPEN, 0, 0) +
                         invoiceprint_execute_text_command(r->printer, INVOICEPRINT_LOAD_TEMPLATE, "x.ini", 0);
        invoiceprint_release(r->printer); /* refused: the print under way is this printer's */
    }
}

/* Progress: after every chunk of a page, the bytes of the page sent so far and its size. */
struct Progress {
    int calls, pages, pageTotal[8], expectedSent, bad;
};

static void RecordProgress(void *userData, int sent, int total) {
    struct Progress *r = (struct Progress *)userData;
    ++r->calls;
    if (r->expectedSent == 0) {
        if (r->pages < 8) r->pageTotal[r->pages] = total;
        ++r->pages;
    }
    r->expectedSent = r->expectedSent + 11 < total ? r->expectedSent + 11 : total;
    if (sent != r->expectedSent || r->pages > 8 || total != r->pageTotal[r->pages - 1]) ++r->bad;
    if (sent == total) r->expectedSent = 0;
}

static int progressHookCalls = 0;
__attribute__((visibility("default"))) void InvoicePrintProgress(int bytesSent, int bytesTotal) {
    (void)bytesSent;
    (void)bytesTotal;
    ++progressHookCalls;
}

/* A printer on an empty capture file with the example template loaded. */
static invoiceprint_printer *OpenCapture(const char *capture) {
    char templatePath[1024];
    invoiceprint_printer *p = invoiceprint_create();
    CHECK(p != NULL);
    MakeEmpty(capture);
    snprintf(templatePath, sizeof templatePath, "%s/examples/invoice-fixed.ini", sourceDir);
    CHECK(invoiceprint_execute_text_command_utf8(p, INVOICEPRINT_LOAD_TEMPLATE, templatePath, 0) == 1);
    {
        char device[1100];
        snprintf(device, sizeof device, "LPT:%s", capture);
        CHECK(invoiceprint_execute_text_command(p, INVOICEPRINT_SET_DEVICE_NAME, device, 0) == 1);
    }
    CHECK(invoiceprint_execute_command(p, INVOICEPRINT_OPEN_DEVICE, 0, 0) == 1);
    CHECK(invoiceprint_execute_command(p, INVOICEPRINT_INITIALIZE_PRINTER, 0, 0) == 1);
    return p;
}

/* ---- the jobs ------------------------------------------------------------------------------ */

typedef invoiceprint_document *(*CreateFn)(invoiceprint_printer *);
typedef int (*PrintFn)(invoiceprint_printer *, invoiceprint_document *);

/* One job printed by invoice-print (COMMAND examples/DOCUMENT) and through the C interface. */
static void JobMatchesTheCppHost(const char *command, const char *document, CreateFn create,
                                 void (*fill)(invoiceprint_document *), PrintFn print) {
    char ours[1024], theirs[1024], name[64];
    invoiceprint_printer *p;
    invoiceprint_document *d;
    snprintf(name, sizeof name, "c-%s.prn", command);
    PathOf(ours, sizeof ours, workDir, name);
    snprintf(name, sizeof name, "cpp-%s.prn", command);
    PathOf(theirs, sizeof theirs, workDir, name);
    CHECK(ToolCapture(command, document, theirs) == 0);

    p = OpenCapture(ours);
    d = create(p);
    fill(d);
    {
        /* Every chunk of every page reaches the registered handler, and not the exported hook. */
        struct Progress progress;
        int page, chunks = 0;
        memset(&progress, 0, sizeof progress);
        progressHookCalls = 0;
        invoiceprint_set_progress_handler(RecordProgress, &progress);
        CHECK(print(p, d) == 1);
        invoiceprint_set_progress_handler(NULL, NULL);
        for (page = 0; page < progress.pages && page < 8; ++page) chunks += (progress.pageTotal[page] + 10) / 11;
        CHECK(progress.pages == (strcmp(command, "print") == 0 ? 3 : 1));
        CHECK(progress.calls == chunks && chunks > 0);
        CHECK(progress.bad == 0 && progress.expectedSent == 0);
        CHECK(progressHookCalls == 0);
    }
    invoiceprint_document_release(d);
    invoiceprint_release(p);
    CHECK(SameFiles(ours, theirs));
}

/* examples/check-split.json: ten items on a form of six detail lines; the sixth closes the first
 * invoice (the last item closes the last one without a mark). The document outlives its printer
 * and keeps answering. */
static void CheckSplitsAndReportsItsBreaks(void) {
    char capture[1024];
    invoiceprint_printer *p;
    invoiceprint_document *d;
    int i;
    PathOf(capture, sizeof capture, workDir, "check.prn");
    p = OpenCapture(capture);
    d = invoiceprint_create_check_data(p);
    FillExampleCheckSplit(d);
    CHECK(invoiceprint_check_invoice(p, d) == 1);
    CHECK(invoiceprint_get_error_code(p) == 0);
    CHECK(strcmp(invoiceprint_get_error_text_utf8(p), "") == 0);
    invoiceprint_release(p);
    for (i = 0; i < 10; ++i) CHECK(invoiceprint_document_is_invoice_break(d, i) == (i == 5));
    /* Any live document may be asked, a released one not: at the break it is refused. */
    {
        invoiceprint_printer *other = invoiceprint_create();
        invoiceprint_document *live = invoiceprint_create_invoice_data(other);
        invoiceprint_document *released = invoiceprint_create_invoice_data(other);
        invoiceprint_document_release(released);
        CHECK(invoiceprint_document_is_invoice_break(live, 5) == 1);
        CHECK(invoiceprint_document_is_invoice_break(released, 5) == 0);
        CHECK(invoiceprint_document_is_invoice_break(NULL, 5) == 0);
        invoiceprint_document_release(live);
        invoiceprint_release(other);
    }

    /* Too few blank invoices: error 7 in both encodings. */
    p = OpenCapture(capture);
    invoiceprint_document_set_property(d, INVOICEPRINT_INVOICES_REMAINING, 1);
    CHECK(invoiceprint_check_invoice(p, d) == 0);
    CHECK(invoiceprint_get_error_code(p) == 7);
    CHECK(strcmp(invoiceprint_get_error_text(p), "\xB7\xA2\xC6\xB1\xB2\xBB\xD7\xE3\xA3\xAC\xD0\xE8\xBD\xE1\xD5\xCA") == 0);
    CHECK(strcmp(invoiceprint_get_error_text_utf8(p), "发票不足，需结帐") == 0);
    invoiceprint_document_release(d);
    invoiceprint_release(p);
}

/* A print with no device open fails and tells the operator: a registered handler first, in the
 * encoding it registered for; cleared, the exported hook again. A handler that prints again is
 * refused. */
static void FailingPrintReachesTheRegisteredHandler(void) {
    struct Received gbk, utf8;
    invoiceprint_printer *p = invoiceprint_create();
    invoiceprint_document *d = invoiceprint_create_invoice_data(p);
    char templatePath[1024];
    snprintf(templatePath, sizeof templatePath, "%s/examples/invoice-fixed.ini", sourceDir);
    CHECK(invoiceprint_execute_text_command(p, INVOICEPRINT_LOAD_TEMPLATE, templatePath, 0) == 1);
    FillExampleInvoice(d);
    memset(&gbk, 0, sizeof gbk);
    memset(&utf8, 0, sizeof utf8);
    hookCalls = 0;

    gbk.printer = p;
    gbk.document = d;
    gbk.nestedPrint = -1;
    invoiceprint_set_operator_message_handler(RecordMessage, &gbk);
    CHECK(invoiceprint_print_invoice(p, d) == 0);
    CHECK(gbk.calls == 1);
    CHECK(gbk.icon == 1);
    CHECK(strncmp(gbk.text, "\xB4\xF2\xD3\xA1\xCA\xA7\xB0\xDC" /* 打印失败 */, 8) == 0);
    CHECK(gbk.nestedPrint == 0);
    CHECK(hookCalls == 0);

    invoiceprint_set_operator_message_handler_utf8(RecordMessage, &utf8);
    CHECK(invoiceprint_print_invoice(p, d) == 0);
    CHECK(gbk.calls == 1);
    CHECK(utf8.calls == 1);
    CHECK(strcmp(utf8.text, "打印失败！请检查票据打印机。\n\n如果出现错误指示灯闪烁，请重新启动票据打印机,然后重试") == 0);
    CHECK(hookCalls == 0);

    invoiceprint_set_operator_message_handler(NULL, NULL);
    CHECK(invoiceprint_print_invoice(p, d) == 0);
    CHECK(utf8.calls == 1);
    CHECK(hookCalls == 1);

    /* Printer initialisation fails the same way, with no icon. */
    invoiceprint_set_operator_message_handler_utf8(RecordMessage, &utf8);
    CHECK(invoiceprint_execute_command(p, INVOICEPRINT_INITIALIZE_PRINTER, 0, 0) == 0);
    CHECK(utf8.calls == 2);
    CHECK(utf8.icon == 0);
    CHECK(strcmp(utf8.text, "初始化票据打印机失败，请检查票据打印机的状态") == 0);
    invoiceprint_set_operator_message_handler(NULL, NULL);

    invoiceprint_document_release(d);
    invoiceprint_release(p);
}

/* A host program without the exported hook: its handler is told, and once it is cleared the text
 * goes to standard error. */
static void WithoutTheHookTheTerminalComesLast(void) {
    char errPath[1024];
    char *argv[2];
    size_t length = 0;
    char *err;
    PathOf(errPath, sizeof errPath, workDir, "fallback.err");
    argv[0] = (char *)fallbackHost;
    argv[1] = NULL;
    CHECK(Run(argv, errPath) == 0);
    err = ReadAll(errPath, &length);
    CHECK(err != NULL && strcmp(err, "handler: 初始化票据打印机失败，请检查票据打印机的状态\n"
                                     "初始化票据打印机失败，请检查票据打印机的状态\n") == 0);
    free(err);
}

/* Text that GBK cannot hold, or that is no UTF-8, is refused whole; the plain and UTF-8 forms of
 * a printed line put the same bytes on the wire. */
static void Utf8TextIsConvertedOrRefused(void) {
    char plain[1024], converted[1024];
    invoiceprint_printer *p;
    invoiceprint_document *d;
    invoiceprint_row *row;
    static const char *const refused[] = {"\xF0\x9F\x98\x80" /* an emoji */, "\xC3", "\xFF\xFE", "caf\xC3\xA9\xE2\x82"};
    size_t i;

    PathOf(plain, sizeof plain, workDir, "line-gbk.prn");
    PathOf(converted, sizeof converted, workDir, "line-utf8.prn");
    p = OpenCapture(plain);
    CHECK(invoiceprint_execute_text_command(p, INVOICEPRINT_PRINT_LINE_REPEATED, "\xB2\xE2\xCA\xD4" /* 测试 */, 1) == 1);
    invoiceprint_release(p);
    p = OpenCapture(converted);
    CHECK(invoiceprint_execute_text_command_utf8(p, INVOICEPRINT_PRINT_LINE_REPEATED, "测试", 1) == 1);
    CHECK(invoiceprint_execute_text_command_utf8(p, INVOICEPRINT_PRINT_LINE_REPEATED, "\xF0\x9F\x98\x80", 1) == 0);
    CHECK(invoiceprint_execute_text_command(p, INVOICEPRINT_PRINT_LINE_REPEATED, NULL, 1) == 0);
    /* A command without a text parameter does not take one. */
    CHECK(invoiceprint_execute_text_command(p, INVOICEPRINT_FEED_LINES, "3", 0) == 0);
    CHECK(invoiceprint_execute_text_command_utf8(p, INVOICEPRINT_FEED_LINES, "3", 0) == 0);
    invoiceprint_release(p);
    CHECK(SameFiles(plain, converted));

    p = invoiceprint_create();
    d = invoiceprint_create_invoice_data(p);
    for (i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
        CHECK(invoiceprint_document_set_value_utf8(d, "开票人", refused[i]) == 0);
        CHECK(invoiceprint_document_set_value_utf8(d, refused[i], "x") == 0);
    }
    row = invoiceprint_document_new_row(d);
    CHECK(invoiceprint_row_set_value_utf8(row, "名称", "\xF0\x9F\x98\x80") == 0);
    CHECK(invoiceprint_row_set_value_utf8(row, "名称", NULL) == 0);
    CHECK(invoiceprint_document_add_row(d, row) == 1);
    CHECK(invoiceprint_document_get_row_count(d) == 1);
    invoiceprint_document_release(d);
    invoiceprint_release(p);
}

/* Null handles everywhere, and a released document, answer with their failure result. */

/* ---- why a device did not open ------------------------------------------------------------ */

/* Opens device on a new printer and checks the reason the library gives in both forms. */
static void OpenFailsWith(const char *device, const char *reason) {
    invoiceprint_printer *p = invoiceprint_create();
    CHECK(invoiceprint_execute_text_command(p, INVOICEPRINT_SET_DEVICE_NAME, device, 0) == 1);
    CHECK(invoiceprint_execute_command(p, INVOICEPRINT_OPEN_DEVICE, 0, 0) == 0);
    if (strcmp(invoiceprint_get_device_error_text_utf8(p), reason) != 0) {
        fprintf(stderr, "%s: got \"%s\"\n  wanted \"%s\"\n", device, invoiceprint_get_device_error_text_utf8(p), reason);
        ++failures;
    }
    /* Every reason of these cases is ASCII, the same in GBK. */
    CHECK(strcmp(invoiceprint_get_device_error_text(p), reason) == 0);
    invoiceprint_release(p);
}

static void OwnProgramName(char *out, size_t size) {
    FILE *comm = fopen("/proc/self/comm", "r");
    out[0] = '\0';
    if (comm != NULL) {
        if (fgets(out, (int)size, comm) == NULL) out[0] = '\0';
        fclose(comm);
    }
    out[strcspn(out, "\n")] = '\0';
}

static void DeviceReasonsReachACHost(void) {
    char plain[600], fifo[600], folder[600], device[700], reason[1400], self[64], held[600];
    int port, listener;
    struct sockaddr_in address;
    socklen_t length = sizeof address;
    invoiceprint_printer *holder, *p;

    PathOf(plain, sizeof plain, workDir, "plain.prn");
    PathOf(fifo, sizeof fifo, workDir, "printer.fifo");
    PathOf(folder, sizeof folder, workDir, "folder");
    PathOf(held, sizeof held, workDir, "held.prn");
    MakeEmpty(plain);
    MakeEmpty(held);
    CHECK(mkfifo(fifo, 0600) == 0);
    CHECK(mkdir(folder, 0700) == 0);
    OwnProgramName(self, sizeof self);

    snprintf(device, sizeof device, "LPT:%s/absent.prn", workDir);
    snprintf(reason, sizeof reason, "no such device: %s/absent.prn does not exist; the library opens only a stream "
             "device that exists", workDir);
    OpenFailsWith(device, reason);
    OpenFailsWith("lpt1", "not a device name: the prefix is case-sensitive; write LPT1");
    OpenFailsWith("COM0", "not a device name: after COM comes a port number from 1 or \":PATH\"");
    snprintf(device, sizeof device, "LPT:%s", folder);
    snprintf(reason, sizeof reason, "%s is a directory, not a device", folder);
    OpenFailsWith(device, reason);
    snprintf(device, sizeof device, "COM:%s", plain);
    snprintf(reason, sizeof reason, "%s is a regular file, not a serial port (a file is written with LPT:PATH)", plain);
    OpenFailsWith(device, reason);
    snprintf(device, sizeof device, "LPT:%s", fifo);
    snprintf(reason, sizeof reason, "%s is a FIFO that nobody reads: start its reader first", fifo);
    OpenFailsWith(device, reason);

    /* A second printer of this program holds the file: the holder is this program. */
    holder = invoiceprint_create();
    snprintf(device, sizeof device, "LPT:%s", held);
    CHECK(invoiceprint_execute_text_command(holder, INVOICEPRINT_SET_DEVICE_NAME, device, 0) == 1);
    CHECK(invoiceprint_execute_command(holder, INVOICEPRINT_OPEN_DEVICE, 0, 0) == 1);
    CHECK(strcmp(invoiceprint_get_device_error_text(holder), "") == 0);
    snprintf(reason, sizeof reason, "busy: %s is held by another program (%s, pid %ld)", held, self, (long)getpid());
    OpenFailsWith(device, reason);
    invoiceprint_release(holder);

    /* A loopback port bound and closed again: nobody listens there. */
    listener = socket(AF_INET, SOCK_STREAM, 0);
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    CHECK(bind(listener, (struct sockaddr *)&address, sizeof address) == 0);
    CHECK(getsockname(listener, (struct sockaddr *)&address, &length) == 0);
    port = ntohs(address.sin_port);
    close(listener);
    snprintf(device, sizeof device, "LPT:tcp://127.0.0.1:%d", port);
    snprintf(reason, sizeof reason, "refused: 127.0.0.1:%d refused the connection (is it the printer's raw port, "
             "9100 unless its settings say otherwise?)", port);
    OpenFailsWith(device, reason);
    OpenFailsWith("LPT:tcp://printer.invalid", "unresolvable: no address is known for the name printer.invalid "
                  "(check the name, or give the printer's IP address)");
    OpenFailsWith("LPT:tcp://[1:2:3]", "bad address: 1:2:3 in brackets is not an IPv6 address");

    /* The text is the printer's own and lasts until its next open or probe; a success clears it. */
    p = invoiceprint_create();
    CHECK(strcmp(invoiceprint_get_device_error_text(p), "") == 0);
    CHECK(strcmp(invoiceprint_get_device_error_text_utf8(p), "") == 0);
    CHECK(invoiceprint_execute_text_command(p, INVOICEPRINT_SET_DEVICE_NAME, "PRN", 0) == 1);
    CHECK(invoiceprint_execute_command(p, INVOICEPRINT_OPEN_DEVICE, 0, 0) == 0);
    CHECK(invoiceprint_execute_command(p, INVOICEPRINT_OPEN_DEVICE, 0, 0) == 0);
    CHECK(strcmp(invoiceprint_get_device_error_text(p), "not a device name: use COM<n>, COM:PATH, LPT<n> or LPT:PATH") == 0);
    snprintf(device, sizeof device, "LPT:%s", plain);
    CHECK(invoiceprint_execute_text_command(p, INVOICEPRINT_SET_DEVICE_NAME, device, 0) == 1);
    CHECK(invoiceprint_execute_command(p, INVOICEPRINT_OPEN_DEVICE, 0, 0) == 1);
    CHECK(strcmp(invoiceprint_get_device_error_text(p), "") == 0);
    CHECK(invoiceprint_execute_command(p, INVOICEPRINT_CLOSE_DEVICE, 0, 0) == 1);
    CHECK(invoiceprint_execute_command(p, INVOICEPRINT_PROBE_DEVICE, 0, 0) == 0);
    CHECK(strcmp(invoiceprint_get_device_error_text_utf8(p), "no device to probe: the probe looks at the device of "
                 "the last open, and none is open") == 0);
    /* A name GBK holds comes back in GBK; one it cannot hold shows '?' there and stays in UTF-8. */
    snprintf(device, sizeof device, "LPT:%s/\xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA" /* 打印机 */, folder);
    CHECK(invoiceprint_execute_text_command(p, INVOICEPRINT_SET_DEVICE_NAME, device, 0) == 1);
    CHECK(invoiceprint_execute_command(p, INVOICEPRINT_OPEN_DEVICE, 0, 0) == 0);
    snprintf(reason, sizeof reason, "no such device: %s/\xB4\xF2\xD3\xA1\xBB\xFA does not exist; the library opens "
             "only a stream device that exists", folder);
    CHECK(strcmp(invoiceprint_get_device_error_text(p), reason) == 0);
    snprintf(device, sizeof device, "LPT:%s/\xF0\x9F\x98\x80.prn" /* an emoji */, folder);
    CHECK(invoiceprint_execute_text_command(p, INVOICEPRINT_SET_DEVICE_NAME, device, 0) == 1);
    CHECK(invoiceprint_execute_command(p, INVOICEPRINT_OPEN_DEVICE, 0, 0) == 0);
    snprintf(reason, sizeof reason, "no such device: %s/?.prn does not exist; the library opens only a stream device "
             "that exists", folder);
    CHECK(strcmp(invoiceprint_get_device_error_text(p), reason) == 0);
    snprintf(reason, sizeof reason, "no such device: %s/\xF0\x9F\x98\x80.prn does not exist; the library opens only a "
             "stream device that exists", folder);
    CHECK(strcmp(invoiceprint_get_device_error_text_utf8(p), reason) == 0);
    invoiceprint_release(p);
}

/* The permission case, as a user outside the device's group: a child of this program that gives
 * up root, in a fresh folder that user may enter (the work folder's parents may be closed to it). */
static void NoPermissionNamesTheGroup(void) {
    char dir[64], printer[128], device[160], expected[600];
    /* getgrnam answers in one static record: each gid is taken before the next lookup. */
    const struct group *group = getgrnam("dialout");
    const long dialout = group != NULL ? (long)group->gr_gid : -1;
    const long nogroup = (group = getgrnam("nogroup")) != NULL ? (long)group->gr_gid : -1;
    const struct passwd *nobody = getpwnam("nobody");
    pid_t child;
    int status = 0;

    if (geteuid() != 0 || dialout < 0 || nogroup < 0 || nobody == NULL) {
        printf("c_interface_test: the permission case needs root and the users nobody and dialout: skipped\n");
        return;
    }
    snprintf(dir, sizeof dir, "%s/ip-c-nobody-XXXXXX", P_tmpdir);
    CHECK(mkdtemp(dir) != NULL);
    CHECK(chmod(dir, 0755) == 0);
    PathOf(printer, sizeof printer, dir, "printer.prn");
    MakeEmpty(printer);
    CHECK(chown(printer, 0, (gid_t)dialout) == 0);
    CHECK(chmod(printer, 0660) == 0);
    snprintf(device, sizeof device, "LPT:%s", printer);
    snprintf(expected, sizeof expected, "no permission: this user may not open %s for reading and writing (owner root, "
             "group dialout, mode 0660); members of the group dialout may: sudo usermod -aG dialout \"$USER\", then "
             "log in again", printer);
    child = fork();
    if (child == 0) {
        invoiceprint_printer *p;
        if (setgroups(0, NULL) != 0 || setgid((gid_t)nogroup) != 0 || setuid(nobody->pw_uid) != 0) _exit(3);
        p = invoiceprint_create();
        invoiceprint_execute_text_command(p, INVOICEPRINT_SET_DEVICE_NAME, device, 0);
        if (invoiceprint_execute_command(p, INVOICEPRINT_OPEN_DEVICE, 0, 0) != 0) {
            fprintf(stderr, "opened %s as uid %d\n", device, (int)geteuid());
            _exit(4);
        }
        if (strcmp(invoiceprint_get_device_error_text_utf8(p), expected) != 0) {
            fprintf(stderr, "got \"%s\"\n", invoiceprint_get_device_error_text_utf8(p));
            _exit(5);
        }
        invoiceprint_release(p);
        _exit(0);
    }
    CHECK(child > 0 && waitpid(child, &status, 0) == child);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fprintf(stderr, "the child as nobody: status %d\n", status);
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    unlink(printer);
    rmdir(dir);
}

static void NullAndReleasedHandlesAreRefused(void) {
    invoiceprint_printer *p;
    invoiceprint_document *d, *released;
    invoiceprint_row *row;

    CHECK(invoiceprint_is_command_supported(NULL, 0) == 0);
    CHECK(invoiceprint_execute_command(NULL, INVOICEPRINT_IS_OPEN, 0, 0) == 0);
    CHECK(invoiceprint_execute_text_command(NULL, INVOICEPRINT_SET_DEVICE_NAME, "LPT1", 0) == 0);
    CHECK(invoiceprint_execute_text_command_utf8(NULL, INVOICEPRINT_PRINT_LINE_REPEATED, "x", 1) == 0);
    CHECK(invoiceprint_get_error_code(NULL) == 0);
    CHECK(strcmp(invoiceprint_get_error_text(NULL), "") == 0);
    CHECK(strcmp(invoiceprint_get_error_text_utf8(NULL), "") == 0);
    CHECK(strcmp(invoiceprint_get_template_filter(NULL), "") == 0);
    CHECK(strcmp(invoiceprint_get_device_error_text(NULL), "") == 0);
    CHECK(strcmp(invoiceprint_get_device_error_text_utf8(NULL), "") == 0);
    CHECK(invoiceprint_create_check_data(NULL) == NULL);
    CHECK(invoiceprint_create_invoice_data(NULL) == NULL);
    CHECK(invoiceprint_create_summary_data(NULL) == NULL);
    CHECK(invoiceprint_check_invoice(NULL, NULL) == 0);
    CHECK(invoiceprint_print_invoice(NULL, NULL) == 0);
    CHECK(invoiceprint_print_summary(NULL, NULL) == 0);
    invoiceprint_release(NULL);
    invoiceprint_document_release(NULL);
    CHECK(invoiceprint_document_clear(NULL) == 0);
    CHECK(invoiceprint_document_get_row_count(NULL) == 0);
    CHECK(invoiceprint_document_set_value(NULL, "k", "v") == 0);
    CHECK(invoiceprint_document_set_value_utf8(NULL, "k", "v") == 0);
    CHECK(invoiceprint_document_set_property(NULL, 1, 2) == 0);
    CHECK(invoiceprint_document_is_invoice_break(NULL, 0) == 0);
    CHECK(invoiceprint_document_new_row(NULL) == NULL);
    CHECK(invoiceprint_row_set_value(NULL, "k", "v") == 0);
    CHECK(invoiceprint_row_set_value_utf8(NULL, "k", "v") == 0);
    CHECK(invoiceprint_document_add_row(NULL, NULL) == 0);

    p = invoiceprint_create();
    CHECK(invoiceprint_is_command_supported(p, 11) == 1);
    CHECK(invoiceprint_is_command_supported(p, 12) == 0);
    CHECK(strcmp(invoiceprint_get_template_filter(p), "*.ini") == 0);
    /* Each text command with its text null, through both forms and through the number form
     * (param1 0); and each text null of the set functions on a live document and row. */
    {
        const int textCommands[] = {INVOICEPRINT_PRINT_LINE_REPEATED, INVOICEPRINT_LOAD_TEMPLATE};
        int i;
        CHECK(invoiceprint_execute_text_command(p, INVOICEPRINT_SET_DEVICE_NAME, NULL, 0) == 0);
        CHECK(invoiceprint_execute_text_command_utf8(p, INVOICEPRINT_SET_DEVICE_NAME, NULL, 0) == 0);
        for (i = 0; i < 2; ++i) {
            CHECK(invoiceprint_execute_text_command(p, textCommands[i], NULL, 1) == 0);
            CHECK(invoiceprint_execute_text_command_utf8(p, textCommands[i], NULL, 1) == 0);
            CHECK(invoiceprint_execute_command(p, textCommands[i], 0, 1) == 0);
        }
    }
    d = invoiceprint_create_check_data(p);
    CHECK(invoiceprint_document_set_value(d, "k", NULL) == 0);
    CHECK(invoiceprint_document_set_value(d, NULL, "v") == 0);
    CHECK(invoiceprint_document_set_value_utf8(d, "k", NULL) == 0);
    CHECK(invoiceprint_document_set_value_utf8(d, NULL, "v") == 0);
    row = invoiceprint_document_new_row(d);
    CHECK(invoiceprint_row_set_value(row, "k", NULL) == 0);
    CHECK(invoiceprint_row_set_value(row, NULL, "v") == 0);
    CHECK(invoiceprint_row_set_value_utf8(row, "k", NULL) == 0);
    CHECK(invoiceprint_row_set_value_utf8(row, NULL, "v") == 0);
    /* Refused, the row stays live and empty: added, it counts. */
    CHECK(invoiceprint_document_add_row(d, row) == 1);
    CHECK(invoiceprint_document_get_row_count(d) == 1);
    CHECK(invoiceprint_document_clear(d) == 1);
    CHECK(invoiceprint_check_invoice(NULL, d) == 0);
    CHECK(invoiceprint_print_invoice(NULL, d) == 0);
    CHECK(invoiceprint_print_summary(NULL, d) == 0);
    CHECK(invoiceprint_query_status(NULL, NULL) == 0);
    /* A row promised to no document is destroyed all the same (the leak checkers watch this). */
    row = invoiceprint_document_new_row(d);
    CHECK(invoiceprint_document_add_row(NULL, row) == 0);
    CHECK(invoiceprint_document_add_row(d, NULL) == 0);
    CHECK(invoiceprint_document_get_row_count(d) == 0);

    released = invoiceprint_create_check_data(p);
    row = invoiceprint_document_new_row(d);
    invoiceprint_document_release(released);
    /* Every document function on the released handle in turn. */
    CHECK(invoiceprint_document_set_value(released, "k", "v") == 0);
    CHECK(invoiceprint_document_set_value_utf8(released, "k", "v") == 0);
    CHECK(invoiceprint_document_clear(released) == 0);
    CHECK(invoiceprint_document_set_property(released, INVOICEPRINT_COPY_MODE, 2) == 0);
    CHECK(invoiceprint_document_is_invoice_break(released, 0) == 0);
    /* A live row handed to a released document is destroyed, as to none, and refused after. */
    CHECK(invoiceprint_document_add_row(released, row) == 0);
    CHECK(invoiceprint_row_set_value(row, "k", "v") == 0);
    CHECK(invoiceprint_document_add_row(d, row) == 0);
    CHECK(invoiceprint_document_get_row_count(released) == 0);
    CHECK(invoiceprint_document_new_row(released) == NULL);
    invoiceprint_document_release(released);
    /* Checking a released document is a general error, as for any document not ours. */
    CHECK(invoiceprint_check_invoice(p, released) == 0);
    CHECK(invoiceprint_get_error_code(p) == 6);
    CHECK(invoiceprint_print_invoice(p, released) == 0);
    CHECK(invoiceprint_print_summary(p, released) == 0);
    invoiceprint_document_release(d);
    invoiceprint_release(p);
}

/* A row handle is checked as a document handle is: once it is added, or once the document that
 * made it is released (which destroys the rows it made and nobody added), every use of it is
 * refused with 0 and nothing else happens. Each refusal here was a use of freed memory when the
 * library trusted the handle (the sanitizer build runs this). */
static void RowHandlesAreCheckedAsDocumentsAre(void) {
    invoiceprint_printer *p = invoiceprint_create();
    invoiceprint_document *d = invoiceprint_create_invoice_data(p);
    invoiceprint_document *other = invoiceprint_create_invoice_data(p);
    invoiceprint_row *row = invoiceprint_document_new_row(d), *orphan, *dropped, *moved;
    int notARow = 0;

    CHECK(invoiceprint_row_set_value(row, "k", "v") == 1);
    CHECK(invoiceprint_document_add_row(d, row) == 1);
    CHECK(invoiceprint_document_add_row(d, row) == 0);
    CHECK(invoiceprint_document_add_row(other, row) == 0);
    CHECK(invoiceprint_document_add_row(NULL, row) == 0);
    CHECK(invoiceprint_row_set_value(row, "k", "w") == 0);
    CHECK(invoiceprint_row_set_value_utf8(row, "k", "w") == 0);
    CHECK(invoiceprint_document_get_row_count(d) == 1);
    CHECK(invoiceprint_document_get_row_count(other) == 0);

    /* A row given to no document is destroyed, and is refused after. */
    dropped = invoiceprint_document_new_row(d);
    CHECK(invoiceprint_document_add_row(NULL, dropped) == 0);
    CHECK(invoiceprint_document_add_row(d, dropped) == 0);
    CHECK(invoiceprint_row_set_value(dropped, "k", "v") == 0);

    /* The document that made a row is released before the row is added. */
    orphan = invoiceprint_document_new_row(other);
    moved = invoiceprint_document_new_row(other);
    CHECK(invoiceprint_document_add_row(d, moved) == 1); /* to a document that did not make it: fine */
    invoiceprint_document_release(other);
    CHECK(invoiceprint_row_set_value(orphan, "k", "v") == 0);
    CHECK(invoiceprint_document_add_row(d, orphan) == 0);
    CHECK(invoiceprint_document_add_row(other, orphan) == 0);

    /* Something that was never a row. */
    CHECK(invoiceprint_row_set_value((invoiceprint_row *)&notARow, "k", "v") == 0);
    CHECK(invoiceprint_document_add_row(d, (invoiceprint_row *)&notARow) == 0);
    CHECK(notARow == 0);
    CHECK(invoiceprint_document_get_row_count(d) == 2);

    /* The document is released with a row it made still out; the row goes with it (the leak
     * checkers watch this). */
    row = invoiceprint_document_new_row(d);
    CHECK(row != NULL);
    invoiceprint_document_release(d);
    CHECK(invoiceprint_document_add_row(d, row) == 0);
    invoiceprint_release(p);
}

/* The confirmation's functions: every pointer null in turn, each mode outside the three on its
 * own, the setting kept after a refusal, the outcome of a print that failed and of one that went
 * to a file, which has no way back and so answers no status. */
static void ConfirmationSettingStatusAndOutcome(void) {
    invoiceprint_status status;
    char capture[600];
    invoiceprint_printer *p;
    invoiceprint_document *d;
    struct Received received;
    int i;
    const int refused[] = {-1, 3, 0x7fffffff};
    memset(&status, 0x55, sizeof status);
    CHECK(invoiceprint_set_confirmation(NULL, INVOICEPRINT_CONFIRM_ON) == 0);
    CHECK(invoiceprint_get_confirmation(NULL) == INVOICEPRINT_CONFIRM_OFF);
    CHECK(invoiceprint_get_job_outcome(NULL) == INVOICEPRINT_JOB_FAILED);
    CHECK(invoiceprint_query_status(NULL, &status) == 0);
    CHECK(status.online == 0 && status.paper_out == 0 && status.raw[0] == 0 && status.raw[3] == 0);
    CHECK(invoiceprint_get_object(NULL) == NULL);

    p = invoiceprint_create();
    CHECK(p != NULL);
    if (p == NULL) return;
    CHECK(invoiceprint_get_object(p) != NULL);
    CHECK(invoiceprint_get_confirmation(p) == INVOICEPRINT_CONFIRM_OFF);
    CHECK(invoiceprint_get_job_outcome(p) == INVOICEPRINT_JOB_FAILED);
    CHECK(invoiceprint_query_status(p, NULL) == 0);
    /* No device open: nothing to ask. */
    memset(&status, 0x55, sizeof status);
    CHECK(invoiceprint_query_status(p, &status) == 0);
    CHECK(status.online == 0 && status.error == 0 && status.raw[1] == 0);
    CHECK(invoiceprint_set_confirmation(p, INVOICEPRINT_CONFIRM_AUTO) == 1);
    for (i = 0; i < (int)(sizeof refused / sizeof refused[0]); ++i) {
        CHECK(invoiceprint_set_confirmation(p, refused[i]) == 0);
        CHECK(invoiceprint_get_confirmation(p) == INVOICEPRINT_CONFIRM_AUTO);
    }
    CHECK(invoiceprint_set_confirmation(p, INVOICEPRINT_CONFIRM_ON) == 1);
    CHECK(invoiceprint_get_confirmation(p) == INVOICEPRINT_CONFIRM_ON);
    CHECK(invoiceprint_set_confirmation(p, INVOICEPRINT_CONFIRM_OFF) == 1);
    CHECK(invoiceprint_get_confirmation(p) == INVOICEPRINT_CONFIRM_OFF);
    invoiceprint_release(p);

    PathOf(capture, sizeof capture, workDir, "confirm.prn");
    p = OpenCapture(capture);
    d = invoiceprint_create_invoice_data(p);
    FillExampleInvoice(d);
    CHECK(invoiceprint_query_status(p, &status) == 0);
    /* A printer that could print is given no document: nothing is sent, and the check says a
     * general error. */
    {
        size_t before = 0, after = 0;
        free(ReadAll(capture, &before));
        CHECK(invoiceprint_print_invoice(p, NULL) == 0);
        CHECK(invoiceprint_print_summary(p, NULL) == 0);
        free(ReadAll(capture, &after));
        CHECK(after == before);
        CHECK(invoiceprint_check_invoice(p, NULL) == 0);
        CHECK(invoiceprint_get_error_code(p) == 6);
    }
    /* auto on a file: the job as always, sent and not confirmed; then a print of a released
     * document fails and says so; on refuses the file. */
    CHECK(invoiceprint_set_confirmation(p, INVOICEPRINT_CONFIRM_AUTO) == 1);
    CHECK(invoiceprint_print_invoice(p, d) == 1);
    CHECK(invoiceprint_get_job_outcome(p) == INVOICEPRINT_JOB_SENT);
    invoiceprint_document_release(d);
    CHECK(invoiceprint_print_invoice(p, d) == 0);
    CHECK(invoiceprint_get_job_outcome(p) == INVOICEPRINT_JOB_FAILED);
    d = invoiceprint_create_invoice_data(p);
    FillExampleInvoice(d);
    CHECK(invoiceprint_set_confirmation(p, INVOICEPRINT_CONFIRM_ON) == 1);
    memset(&received, 0, sizeof received);
    invoiceprint_set_operator_message_handler_utf8(RecordMessage, &received);
    CHECK(invoiceprint_print_invoice(p, d) == 0);
    invoiceprint_set_operator_message_handler_utf8(NULL, NULL);
    CHECK(received.calls == 1 && strcmp(received.text, "打印机没有应答状态查询，未发送打印内容") == 0);
    CHECK(invoiceprint_get_job_outcome(p) == INVOICEPRINT_JOB_FAILED);
    invoiceprint_document_release(d);
    invoiceprint_release(p);
}

int main(int argc, char **argv) {
    const char *tmp = getenv("TMPDIR");
    if (argc != 5) {
        fprintf(stderr, "usage: %s TOOL LIBRARY SOURCE_DIR FALLBACK_HOST\n", argv[0]);
        return 2;
    }
    tool = argv[1];
    library = argv[2];
    sourceDir = argv[3];
    fallbackHost = argv[4];
    snprintf(workDir, sizeof workDir, "%s/ip-c-interface-XXXXXX", tmp != NULL && *tmp != '\0' ? tmp : P_tmpdir);
    if (mkdtemp(workDir) == NULL) {
        perror("mkdtemp");
        return 1;
    }

    NullAndReleasedHandlesAreRefused();
    RowHandlesAreCheckedAsDocumentsAre();
    ConfirmationSettingStatusAndOutcome();
    DeviceReasonsReachACHost();
    NoPermissionNamesTheGroup();
    Utf8TextIsConvertedOrRefused();
    FailingPrintReachesTheRegisteredHandler();
    WithoutTheHookTheTerminalComesLast();
    CheckSplitsAndReportsItsBreaks();
    JobMatchesTheCppHost("print", "invoice.json", invoiceprint_create_invoice_data, FillExampleInvoice,
                         invoiceprint_print_invoice);
    JobMatchesTheCppHost("summary", "summary.json", invoiceprint_create_summary_data, FillExampleSummary,
                         invoiceprint_print_summary);

    return FinishChecks("c_interface_test", workDir);
}
