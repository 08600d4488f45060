/* The result of every job as a C host meets it through the built library: for each way a job can
 * put nothing, or less than all of it, on the paper, the result, the one operator message and the
 * bytes that reached the printer. The printers are real: a capture file, a pseudo-terminal and a
 * TCP socket, the last two served by a child process that takes the first N bytes of a job and
 * then goes away (closes the line, resets the connection), as an unplugged printer does.
 *
 *   c_job_results_test
 *
 * The first cases run before this process has loaded any template. Exit status 0 when every
 * check passed; each failure is reported with its line. */
#include "invoiceprint/invoiceprint.h"

#include "CChecks.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static char workDir[512];

/* The texts the operator is told, as the UTF-8 handler receives them. */
static const char kNoTemplate[] = "未加载打印模板!";
static const char kNoCopies[] = "打印模板的发票联数为0!";
static const char kTooManyItems[] = "发票商品条目超过100条!";
static const char kSendFailed[] = "打印失败！请检查票据打印机。\n\n如果出现错误指示灯闪烁，请重新启动票据打印机,然后重试";

/* ---- files --------------------------------------------------------------------------------- */

static char *ReadAll(const char *path, size_t *length) {
    FILE *f = fopen(path, "rb");
    char *data;
    long size;
    *length = 0;
    if (f == NULL) return NULL;
    fseek(f, 0, SEEK_END);
    size = ftell(f);
    fseek(f, 0, SEEK_SET);
    data = malloc((size_t)size + 1);
    if (data != NULL) {
        *length = fread(data, 1, (size_t)size, f);
        data[*length] = '\0';
    }
    fclose(f);
    return data;
}

static void WriteAll(const char *path, const char *data, size_t length) {
    FILE *f = fopen(path, "wb");
    if (f == NULL) return;
    if (length > 0) fwrite(data, 1, length, f);
    fclose(f);
}

static void PathOf(char *out, size_t size, const char *name) { snprintf(out, size, "%s/%s", workDir, name); }

/* A small form: the payer on the first row, the items below, and a summary with the taxpayer's
 * name; written in GBK with CR LF as a template file is. */
static void WriteTemplate(const char *path, int copies) {
    char utf8[1200], gbk[1200], crlf[1400];
    char *in = utf8, *out = gbk;
    size_t inLeft, outLeft = sizeof gbk, i, n = 0;
    iconv_t cd = iconv_open("GBK", "UTF-8");
    snprintf(utf8, sizeof utf8,
             "[发票属性]\n标题=小票\n是否打印标题=0\n送撕纸线偏移量=24\n撕纸前进纸量=144\n发票宽度=32\n行间距=30\n发票联数=%d\n"
             "[付款单位]\n列=0\n行=1\n行数=1\n宽度=32\n"
             "[项目明细]\n列=0\n行=2\n最大打印行数=6\n商名称宽度=12\n数量宽度=4\n单价宽度=6\n金额宽度=6\n"
             "+++end\n[发票汇总]\n[单位名称]\n列=0\n行=1\n行数=1\n宽度=32\n+++end\n[发票汇总]\n+++end\n",
             copies);
    inLeft = strlen(utf8);
    CHECK(cd != (iconv_t)-1 && iconv(cd, &in, &inLeft, &out, &outLeft) != (size_t)-1);
    iconv_close(cd);
    for (i = 0; i < sizeof gbk - outLeft; ++i) {
        if (gbk[i] == '\n') crlf[n++] = '\r';
        crlf[n++] = gbk[i];
    }
    WriteAll(path, crlf, n);
}

/* ---- operator messages --------------------------------------------------------------------- */

static int messageCount = 0;
static char lastMessage[512];

static void RecordMessage(void *userData, const char *text, int icon) {
    (void)userData;
    ++messageCount;
    snprintf(lastMessage, sizeof lastMessage, "%s%s", text, icon == 1 ? "" : " (no stop icon)");
}

static void ForgetMessages(void) {
    messageCount = 0;
    lastMessage[0] = '\0';
}

/* Exactly one message, this one; or none when text is null. */
static int OneMessage(const char *text) {
    if (text == NULL) return messageCount == 0;
    if (messageCount == 1 && strcmp(lastMessage, text) == 0) return 1;
    fprintf(stderr, "  %d messages, the last \"%s\"; expected one: \"%s\"\n", messageCount, lastMessage, text);
    return 0;
}

/* ---- printers that go away ----------------------------------------------------------------- */

/* A printer in a child process: it keeps what it reads in its capture file, and after limit bytes
 * of a job it goes away. */
struct Printer {
    pid_t pid;
    int slave; /* a pseudo-terminal's slave, held open by this process until the job is over */
    char device[160];
    char capture[600];
};

static void ServeAndExit(int fd, size_t limit, const char *capture, int isSocket) {
    char buffer[4096];
    size_t got = 0;
    FILE *f = fopen(capture, "wb");
    alarm(60); /* a printer that is never done still ends */
    while (got < limit) {
        size_t want = limit - got < sizeof buffer ? limit - got : sizeof buffer;
        ssize_t n = read(fd, buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; /* the host hung up (EOF on the socket, EIO on the pseudo-terminal) */
        if (f != NULL) fwrite(buffer, 1, (size_t)n, f), fflush(f);
        got += (size_t)n;
    }
    if (f != NULL) fclose(f);
    if (isSocket && got >= limit) {
        struct linger reset = {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    close(fd);
    _exit(0);
}

static int StartPtyPrinter(struct Printer *p, size_t limit) {
    int master = -1;
    char name[128];
    if (openpty(&master, &p->slave, name, NULL, NULL) != 0) return 0;
    snprintf(p->device, sizeof p->device, "COM:%s", name);
    p->pid = fork();
    if (p->pid == 0) {
        close(p->slave);
        ServeAndExit(master, limit, p->capture, 0);
    }
    close(master);
    return p->pid > 0;
}

static int StartTcpPrinter(struct Printer *p, size_t limit) {
    struct sockaddr_in address;
    socklen_t length = sizeof address;
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    p->slave = -1;
    if (listener < 0 || bind(listener, (struct sockaddr *)&address, sizeof address) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, (struct sockaddr *)&address, &length) != 0)
        return 0;
    snprintf(p->device, sizeof p->device, "LPT:tcp://127.0.0.1:%d", ntohs(address.sin_port));
    p->pid = fork();
    if (p->pid == 0) {
        alarm(60);
        for (;;) {
            /* The device's probe connects and sends nothing; the job is the first connection that
             * sends something. */
            int connection = accept(listener, NULL, NULL);
            struct pollfd ready;
            char first;
            if (connection < 0) _exit(1);
            ready.fd = connection;
            ready.events = POLLIN;
            if (poll(&ready, 1, 30000) > 0 && recv(connection, &first, 1, MSG_PEEK) == 1)
                ServeAndExit(connection, limit, p->capture, 1);
            close(connection);
        }
    }
    close(listener);
    return p->pid > 0;
}

/* Waits for the printer to be done and returns what it took (malloc'd). */
static char *FinishPrinter(struct Printer *p, size_t *length) {
    int status = 0;
    if (p->slave >= 0) close(p->slave);
    waitpid(p->pid, &status, 0);
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return ReadAll(p->capture, length);
}

/* ---- documents ----------------------------------------------------------------------------- */

static void AddItem(invoiceprint_document *d, const char *name, const char *amount) {
    invoiceprint_row *row = invoiceprint_document_new_row(d);
    CHECK(invoiceprint_row_set_value_utf8(row, "名称", name) == 1);
    CHECK(invoiceprint_row_set_value_utf8(row, "数量", "1") == 1);
    CHECK(invoiceprint_row_set_value_utf8(row, "单价", amount) == 1);
    CHECK(invoiceprint_row_set_value_utf8(row, "金额", amount) == 1);
    CHECK(invoiceprint_document_add_row(d, row) == 1);
}

/* An invoice for "个人" of one item. */
static invoiceprint_document *SmallInvoice(invoiceprint_printer *p) {
    invoiceprint_document *d = invoiceprint_create_invoice_data(p);
    CHECK(invoiceprint_document_set_value_utf8(d, "付款方名称", "个人") == 1);
    AddItem(d, "胶水", "2.50");
    return d;
}

static invoiceprint_document *SmallSummary(invoiceprint_printer *p) {
    invoiceprint_document *d = invoiceprint_create_summary_data(p);
    CHECK(invoiceprint_document_set_value_utf8(d, "纳税单位", "示例商贸") == 1);
    return d;
}

static int PrintInvoice(invoiceprint_printer *p, invoiceprint_document *d) { return invoiceprint_print_invoice(p, d); }
static int PrintSummary(invoiceprint_printer *p, invoiceprint_document *d) { return invoiceprint_print_summary(p, d); }

/* A printer on the device, or null when it does not open. */
static invoiceprint_printer *OpenPrinter(const char *device) {
    invoiceprint_printer *p = invoiceprint_create();
    CHECK(invoiceprint_execute_text_command(p, INVOICEPRINT_SET_DEVICE_NAME, device, 0) == 1);
    if (invoiceprint_execute_command(p, INVOICEPRINT_OPEN_DEVICE, 0, 0) != 1) {
        fprintf(stderr, "  %s does not open\n", device);
        ++failures;
        invoiceprint_release(p);
        return NULL;
    }
    return p;
}

/* The whole job on a capture file, with its result and message. */
static char *CaptureJob(const char *name, invoiceprint_document *(*make)(invoiceprint_printer *),
                        int (*print)(invoiceprint_printer *, invoiceprint_document *), int *result, size_t *length) {
    char capture[600], device[700];
    invoiceprint_printer *p;
    invoiceprint_document *d;
    PathOf(capture, sizeof capture, name);
    WriteAll(capture, "", 0);
    snprintf(device, sizeof device, "LPT:%s", capture);
    ForgetMessages();
    p = OpenPrinter(device);
    if (p == NULL) return NULL;
    d = make(p);
    *result = print(p, d);
    invoiceprint_document_release(d);
    invoiceprint_release(p);
    return ReadAll(capture, length);
}

/* ---- the cases ----------------------------------------------------------------------------- */

/* Nothing loaded in this process yet, then a load that fails: neither job sends a byte. */
static void WithoutATemplateNothingIsSent(void) {
    char bad[600];
    size_t length = 0;
    int result = -1, pass;
    char *wire;
    for (pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            invoiceprint_printer *p = invoiceprint_create();
            PathOf(bad, sizeof bad, "broken.ini");
            WriteAll(bad, "[x]\r\n", 5);
            CHECK(invoiceprint_execute_text_command(p, INVOICEPRINT_LOAD_TEMPLATE, bad, 0) == 0);
            invoiceprint_release(p);
        }
        wire = CaptureJob("none.prn", SmallInvoice, PrintInvoice, &result, &length);
        CHECK(result == 0 && length == 0 && OneMessage(kNoTemplate));
        free(wire);
        wire = CaptureJob("none.prn", SmallSummary, PrintSummary, &result, &length);
        CHECK(result == 0 && length == 0 && OneMessage(kNoTemplate));
        free(wire);
    }
}

/* Loaded through p (a check needs its own object's load), or through an object of its own: the
 * prints go through others. */
static void LoadTemplateThrough(invoiceprint_printer *p, int copies) {
    char path[600];
    invoiceprint_printer *loader = p != NULL ? p : invoiceprint_create();
    PathOf(path, sizeof path, "form.ini");
    WriteTemplate(path, copies);
    CHECK(invoiceprint_execute_text_command(loader, INVOICEPRINT_LOAD_TEMPLATE, path, 0) == 1);
    if (p == NULL) invoiceprint_release(loader);
}

static void LoadTemplate(int copies) { LoadTemplateThrough(NULL, copies); }

static void ATemplateOfNoCopiesSendsNothing(void) {
    size_t length = 0;
    int result = -1;
    char *wire;
    LoadTemplate(0);
    wire = CaptureJob("no-copies.prn", SmallInvoice, PrintInvoice, &result, &length);
    CHECK(result == 0 && length == 0 && OneMessage(kNoCopies));
    free(wire);
    /* A summary has no copies to count: it prints. */
    wire = CaptureJob("no-copies-summary.prn", SmallSummary, PrintSummary, &result, &length);
    CHECK(result == 1 && length > 0 && OneMessage(NULL));
    free(wire);
}

/* Refused, then printed, on the same object, device and document: a refusal leaves nothing
 * behind, and once there is something to print the job is the whole job. */
static void ARefusedJobLeavesTheNextOneWhole(void) {
    char capture[600], device[700];
    size_t whole = 0, length = 0;
    int result = -1;
    char *expected, *wire;
    invoiceprint_printer *p;
    invoiceprint_document *d, *over;
    LoadTemplate(1);
    expected = CaptureJob("expected.prn", SmallInvoice, PrintInvoice, &result, &whole);
    CHECK(result == 1);
    PathOf(capture, sizeof capture, "sequence.prn");
    WriteAll(capture, "", 0);
    snprintf(device, sizeof device, "LPT:%s", capture);
    p = OpenPrinter(device);
    if (p == NULL || expected == NULL) return;
    d = SmallInvoice(p);
    over = SmallInvoice(p);
    {
        int i;
        for (i = 0; i < 100; ++i) AddItem(over, "纸", "1.00");
    }
    LoadTemplateThrough(p, 0);
    ForgetMessages();
    CHECK(PrintInvoice(p, d) == 0 && OneMessage(kNoCopies));
    LoadTemplateThrough(p, 1);
    ForgetMessages();
    CHECK(PrintInvoice(p, over) == 0 && OneMessage(kTooManyItems));
    ForgetMessages();
    CHECK(PrintInvoice(p, d) == 1 && OneMessage(NULL));
    invoiceprint_document_release(over);
    invoiceprint_document_release(d);
    invoiceprint_release(p);
    wire = ReadAll(capture, &length);
    CHECK(wire != NULL && length == whole && memcmp(wire, expected, whole) == 0);
    free(wire);
    free(expected);
}

static const char kPreamble[] = "\x1C\x53\x00\x00\x1B\x33\x1E\x1B\x21\x01";
static const char kCut[] = "\x1D\x56\x42\x18";
static const char kFeed[] = "\x1B\x4A\x90";

/* The printer gone after N bytes of the job, on a pseudo-terminal and on TCP: at N inside the
 * preamble, the first cut, the page, the final feed, and at the whole job (which prints). */
static void APrinterGoneAnywhereFailsTheJob(void) {
    size_t whole = 0, summaryWhole = 0, i;
    int result = -1;
    char *invoiceWire, *summaryWire;
    LoadTemplate(1);
    invoiceWire = CaptureJob("invoice.prn", SmallInvoice, PrintInvoice, &result, &whole);
    CHECK(result == 1 && OneMessage(NULL));
    summaryWire = CaptureJob("summary.prn", SmallSummary, PrintSummary, &result, &summaryWhole);
    CHECK(result == 1 && OneMessage(NULL));
    if (invoiceWire == NULL || summaryWire == NULL || whole < 20 || summaryWhole < 20) {
        CHECK(!"the whole jobs were captured");
        return;
    }
    /* The job as the printer sees it: preamble, cut, the page, the feed to the tear line. */
    CHECK(memcmp(invoiceWire, kPreamble, 10) == 0 && memcmp(invoiceWire + 10, kCut, 4) == 0);
    CHECK(memcmp(invoiceWire + whole - 3, kFeed, 3) == 0);
    {
        struct Case {
            const char *what;
            int summary;
            size_t limit;
        } cases[] = {
            {"in the preamble", 0, 5},
            {"before the first cut", 0, 10},
            {"in the first cut", 0, 12},
            {"in the page", 0, 20},
            /* A printer that goes while it takes bytes of the last write is found only when it
             * goes within the pause the library gives the job's end, which a loaded machine's
             * scheduler does not promise a printer process here; the engine's tests show those
             * bytes one by one. */
            {"before the final feed", 0, whole - 3},
            {"the whole job", 0, whole},
            {"in the summary's lead feed", 1, 1},
            {"the whole summary", 1, summaryWhole},
        };
        int kind;
        for (kind = 0; kind < 2; ++kind) {
            for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
                const struct Case *c = &cases[i];
                const char *expected = c->summary ? summaryWire : invoiceWire;
                const size_t total = c->summary ? summaryWhole : whole;
                struct Printer printer;
                invoiceprint_printer *p;
                invoiceprint_document *d;
                char *got;
                size_t gotLength = 0;
                int failuresBefore = failures;
                int attempt;
                /* A printer process the machine's load kept from going in time is tried once more:
                 * the result is the library's only when the printer went when it was meant to. */
                for (attempt = 0; attempt < 2; ++attempt) {
                    memset(&printer, 0, sizeof printer);
                    PathOf(printer.capture, sizeof printer.capture, kind == 0 ? "pty.prn" : "tcp.prn");
                    /* A printer that takes the whole job stays until the host hangs up. */
                    {
                        const size_t limit = c->limit == total ? (size_t)-1 : c->limit;
                        CHECK(kind == 0 ? StartPtyPrinter(&printer, limit) : StartTcpPrinter(&printer, limit));
                    }
                    ForgetMessages();
                    p = OpenPrinter(printer.device);
                    if (p != NULL) {
                        d = c->summary ? SmallSummary(p) : SmallInvoice(p);
                        result = c->summary ? PrintSummary(p, d) : PrintInvoice(p, d);
                        invoiceprint_document_release(d);
                        invoiceprint_release(p);
                    }
                    got = FinishPrinter(&printer, &gotLength);
                    if (c->limit == total) {
                        CHECK(result == 1 && OneMessage(NULL));
                    } else {
                        CHECK(result == 0 && OneMessage(kSendFailed));
                    }
                    CHECK(got != NULL && gotLength == c->limit && memcmp(got, expected, c->limit) == 0);
                    if (failures != failuresBefore)
                        fprintf(stderr, "  (%s, printer gone %s after %zu of %zu bytes: result %d, %d messages)\n",
                                kind == 0 ? "pty" : "tcp", c->what, c->limit, total, result, messageCount);
                    free(got);
                    if (failures == failuresBefore) break;
                    if (attempt == 0) failures = failuresBefore;
                }
            }
        }
    }
    free(invoiceWire);
    free(summaryWire);
}

/* 100 items of 1.00 and a 101st of 99999.00, the single-invoice limit 1000.00: the check refuses
 * the list as a wrong item count rather than pass it with the last item unchecked; without the
 * 101st it passes. The print of 101 items sends nothing. */
static invoiceprint_document *Items101(invoiceprint_printer *p) {
    invoiceprint_document *d = invoiceprint_create_invoice_data(p);
    int i;
    for (i = 0; i < 100; ++i) AddItem(d, "纸", "1.00");
    AddItem(d, "贵重品", "99999.00");
    return d;
}

static void MoreRowsThanTheRecordsHoldAreRefused(void) {
    int rows, i, result = -1;
    size_t length = 0;
    char *wire;
    invoiceprint_printer *p = invoiceprint_create();
    LoadTemplateThrough(p, 1);
    for (rows = 100; rows <= 101; ++rows) {
        invoiceprint_document *d = invoiceprint_create_check_data(p);
        for (i = 0; i < 100; ++i) AddItem(d, "纸", "1.00");
        if (rows == 101) AddItem(d, "贵重品", "99999.00");
        invoiceprint_document_set_property(d, INVOICEPRINT_SINGLE_INVOICE_LIMIT, 100000);
        invoiceprint_document_set_property(d, INVOICEPRINT_CUMULATIVE_LIMIT, 100000000);
        invoiceprint_document_set_property(d, INVOICEPRINT_INVOICES_REMAINING, 100);
        if (rows == 100) {
            /* On six detail lines the 100 items make 17 invoices. */
            CHECK(invoiceprint_check_invoice(p, d) == 1);
            CHECK(invoiceprint_get_error_code(p) == 0);
            for (i = 0; i < 100; ++i) CHECK(invoiceprint_document_is_invoice_break(d, i) == (i % 6 == 5));
        } else {
            CHECK(invoiceprint_check_invoice(p, d) == 0);
            CHECK(invoiceprint_get_error_code(p) == 3);
            CHECK(strcmp(invoiceprint_get_error_text_utf8(p), "商品数目非法") == 0);
            /* The breaks of the refused check are all clear. */
            for (i = 0; i < 100; ++i) CHECK(invoiceprint_document_is_invoice_break(d, i) == 0);
        }
        invoiceprint_document_release(d);
    }
    invoiceprint_release(p);

    wire = CaptureJob("101.prn", Items101, PrintInvoice, &result, &length);
    CHECK(result == 0 && length == 0 && OneMessage(kTooManyItems));
    free(wire);
}

/* A payer whose name carries ESC p (the cash drawer's kick) and an item whose name carries GS V A
 * (feed and cut): on the paper each control byte is a space, and nothing else changes. */
static invoiceprint_document *CommandsInTheTexts(invoiceprint_printer *p) {
    invoiceprint_document *d = invoiceprint_create_invoice_data(p);
    CHECK(invoiceprint_document_set_value_utf8(d, "付款方名称", "个人\x1B" "p0AA") == 1);
    AddItem(d, "胶水\x1D" "VA\x01", "2.50");
    return d;
}

static void ControlBytesInTextsPrintAsSpaces(void) {
    /* Read from the capture, by eye through invoice-print view: the payer's row, the item's row
     * (name, quantity, unit price, amount), then the feed to the tear line. */
    static const char expected[] = "\x1C\x53\x00\x00\x1B\x33\x1E\x1B\x21\x01" /* preamble */
                                   "\x1D\x56\x42\x18"                             /* cut */
                                   "\xB8\xF6\xC8\xCB" /* 个人 */ " p0AA\n"
                                   " \n"
                                   "\xBD\xBA\xCB\xAE" /* 胶水 */ " VA      1    2.50   2.50\n"
                                   "\x1B\x4A\x90";                                 /* feed */
    size_t length = 0, i;
    int result = -1;
    char *wire;
    LoadTemplate(1);
    wire = CaptureJob("commands.prn", CommandsInTheTexts, PrintInvoice, &result, &length);
    CHECK(result == 1 && OneMessage(NULL));
    CHECK(wire != NULL && length == sizeof expected - 1 && memcmp(wire, expected, length) == 0);
    if (wire != NULL && (length != sizeof expected - 1 || memcmp(wire, expected, length) != 0)) {
        fprintf(stderr, "  the wire:");
        for (i = 0; i < length; ++i) fprintf(stderr, " %02X", (unsigned char)wire[i]);
        fprintf(stderr, "\n");
    }
    free(wire);
}

int main(void) {
    const char *tmp = getenv("TMPDIR");
    snprintf(workDir, sizeof workDir, "%s/ip-job-results-XXXXXX", tmp != NULL && *tmp != '\0' ? tmp : P_tmpdir);
    if (mkdtemp(workDir) == NULL) {
        perror("mkdtemp");
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    invoiceprint_set_operator_message_handler_utf8(RecordMessage, NULL);

    WithoutATemplateNothingIsSent(); /* first: nothing loaded in the process yet */
    ATemplateOfNoCopiesSendsNothing();
    ARefusedJobLeavesTheNextOneWhole();
    APrinterGoneAnywhereFailsTheJob();
    MoreRowsThanTheRecordsHoldAreRefused();
    ControlBytesInTextsPrintAsSpaces();

    invoiceprint_set_operator_message_handler(NULL, NULL);
    return FinishChecks("c_job_results_test", workDir);
}
