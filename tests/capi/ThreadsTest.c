/* The library from many threads at once, as a C host that drives several printers meets it:
 * compiled as C, linked with the built shared library, and run under ThreadSanitizer by the test
 * command. Four printers check and print to their own printer lines at the same time (pseudo-
 * terminals, which take a job at a printer's pace, so that the template changes while they
 * print), two threads share a fifth printer, another thread makes and misuses documents and rows, and another loads
 * the two example templates in turn. Every result and every capture must be what one thread gets
 * under the template that was in force: a check's result and a job's bytes are those of one
 * template, never a mix, and the jobs on the shared printer follow each other whole.
 *
 *   c_threads_test SOURCE_DIR
 *
 * Exit status 0 when every check passed; each failure is reported with its line. The whole run
 * is bounded by an alarm. */
#include "invoiceprint/invoiceprint.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "CChecks.h"
#include "capi/HostSupport.h"

enum { kTemplates = 2, kWorkers = 4, kRounds = 2, kExtraRounds = 8, kSharers = 2, kSharedJobs = 2, kItems = 10 };

static const char *sourceDir;
static char workDir[512];
static char templatePath[kTemplates][1024];
static atomic_int stop;
/* How many of the workers' jobs ran under each template: both must have. */
static atomic_int jobsUnder[kTemplates];

/* What one thread gets under each template. */
struct Outcome {
    int result, errorCode, breaks[kItems];
};
static struct Outcome checkUnder[kTemplates];
static char *invoiceUnder[kTemplates], *summaryUnder[kTemplates];
static size_t invoiceLength[kTemplates], summaryLength[kTemplates];

static void SleepMs(int ms) {
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

static struct Outcome Check(invoiceprint_printer *p) {
    struct Outcome outcome;
    invoiceprint_document *d = invoiceprint_create_check_data(p);
    int i;
    FillExampleCheckSplit(d);
    outcome.result = invoiceprint_check_invoice(p, d);
    outcome.errorCode = invoiceprint_get_error_code(p);
    /* The breaks are those of the latest check of the process, which may be another thread's:
     * only the single-threaded reference compares them. */
    for (i = 0; i < kItems; ++i) outcome.breaks[i] = invoiceprint_document_is_invoice_break(d, i);
    invoiceprint_document_release(d);
    return outcome;
}

/* Opens p on capture, emptied first. */
static int OpenOn(invoiceprint_printer *p, const char *capture) {
    char device[1200];
    MakeEmpty(capture);
    snprintf(device, sizeof device, "LPT:%s", capture);
    return invoiceprint_execute_text_command(p, INVOICEPRINT_SET_DEVICE_NAME, device, 0) == 1 &&
           invoiceprint_execute_command(p, INVOICEPRINT_OPEN_DEVICE, 0, 0) == 1;
}

/* A printer's line: a pseudo-terminal in raw mode, whose slave the library writes as a byte stream
 * ("LPT:/dev/pts/N", paced as a printer's port is) and whose master the test reads. The test holds
 * the slave too, so what was written stays readable once the printer is closed. */
struct Line {
    int master, slave;
    char device[128];
};

/* ptsname answers in one buffer for the whole process: two threads that open lines at once could
 * each read the other's name, and a line whose slave the test never set raw would then carry the
 * library's bytes with the terminal's newline translation (seen: a job with CR LF for every LF). */
static pthread_mutex_t nameLock = PTHREAD_MUTEX_INITIALIZER;

static int OpenLine(struct Line *line) {
    struct termios t;
    const char *name;
    line->master = posix_openpt(O_RDWR | O_NOCTTY);
    line->slave = -1;
    if (line->master < 0 || grantpt(line->master) != 0 || unlockpt(line->master) != 0) return 0;
    pthread_mutex_lock(&nameLock);
    name = ptsname(line->master);
    if (name != NULL) snprintf(line->device, sizeof line->device, "LPT:%s", name);
    pthread_mutex_unlock(&nameLock);
    if (name == NULL) return 0;
    line->slave = open(line->device + 4, O_RDWR | O_NOCTTY);
    if (line->slave < 0 || tcgetattr(line->slave, &t) != 0) return 0;
    t.c_iflag &= ~(tcflag_t)(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~(tcflag_t)OPOST;
    t.c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(tcflag_t)(CSIZE | PARENB);
    t.c_cflag |= CS8;
    return tcsetattr(line->slave, TCSANOW, &t) == 0 &&
           fcntl(line->master, F_SETFL, fcntl(line->master, F_GETFL) | O_NONBLOCK) == 0;
}

/* Written by the test on its own slave descriptor once the library is done with the line, behind
 * everything the library wrote: the master has all of it when the mark has arrived, however long
 * the system takes to hand it over on a loaded machine, with no wait for the line to fall quiet. */
static const char kEndMark[] = "\xFF\xFE-end-of-job-\xFE\xFF";
enum { kEndMarkLength = sizeof kEndMark - 1, kMarkBoundMs = 30000 };

static int EndsWithMark(const char *data, size_t size) {
    return size >= kEndMarkLength && memcmp(data + size - kEndMarkLength, kEndMark, kEndMarkLength) == 0;
}

/* Everything the line holds up to the end mark, in a malloc'd buffer (*length bytes), and the
 * line closed; NULL when the mark did not arrive within its bound. */
static char *TakeAndCloseLine(struct Line *line, size_t *length) {
    size_t size = 0, capacity = 4096;
    char *data = malloc(capacity);
    ssize_t n;
    struct pollfd ready;
    ready.fd = line->master;
    ready.events = POLLIN;
    if (data != NULL && (line->slave < 0 || write(line->slave, kEndMark, kEndMarkLength) != kEndMarkLength)) {
        free(data);
        data = NULL;
    }
    while (data != NULL && !EndsWithMark(data, size)) {
        if (poll(&ready, 1, kMarkBoundMs) <= 0 || (n = read(line->master, data + size, capacity - size)) <= 0) {
            free(data);
            data = NULL;
            break;
        }
        size += (size_t)n;
        if (size == capacity) {
            char *grown = realloc(data, capacity * 2);
            if (grown == NULL) {
                free(data);
                data = NULL;
                break;
            }
            data = grown;
            capacity *= 2;
        }
    }
    if (line->slave >= 0) close(line->slave);
    if (line->master >= 0) close(line->master);
    *length = data != NULL ? size - kEndMarkLength : 0;
    return data;
}

/* Bytes the test did not expect, kept in the work folder (which is kept when a check failed). */
static void KeepBytes(const char *name, const char *data, size_t length) {
    char path[1200];
    FILE *file;
    snprintf(path, sizeof path, "%s/%s", workDir, name);
    if (data != NULL && (file = fopen(path, "wb")) != NULL) {
        fwrite(data, 1, length, file);
        fclose(file);
    }
}

static int OpenOnLine(invoiceprint_printer *p, const struct Line *line) {
    return invoiceprint_execute_text_command(p, INVOICEPRINT_SET_DEVICE_NAME, line->device, 0) == 1 &&
           invoiceprint_execute_command(p, INVOICEPRINT_OPEN_DEVICE, 0, 0) == 1;
}

/* The example invoice in one copy (the electronic stub), so a job takes a second or two on a
 * printer's line. */
static int PrintInvoice(invoiceprint_printer *p) {
    invoiceprint_document *d = invoiceprint_create_invoice_data(p);
    int result;
    FillExampleInvoice(d);
    invoiceprint_document_set_property(d, INVOICEPRINT_COPY_MODE, 2);
    result = invoiceprint_print_invoice(p, d);
    invoiceprint_document_release(d);
    return result;
}

static int PrintSummary(invoiceprint_printer *p) {
    invoiceprint_document *d = invoiceprint_create_summary_data(p);
    int result;
    FillExampleSummary(d);
    result = invoiceprint_print_summary(p, d);
    invoiceprint_document_release(d);
    return result;
}

/* One job on its own capture file; the file's bytes in *data. */
static int JobOnFile(const char *name, int (*job)(invoiceprint_printer *), char **data, size_t *length) {
    char capture[1100];
    invoiceprint_printer *p = invoiceprint_create();
    int result;
    snprintf(capture, sizeof capture, "%s/%s", workDir, name);
    result = OpenOn(p, capture) && job(p);
    invoiceprint_release(p);
    *data = ReadAll(capture, length);
    return result;
}

/* One job on a printer's line of its own; the bytes the printer got in *data. */
static int JobOnLine(int (*job)(invoiceprint_printer *), char **data, size_t *length) {
    struct Line line;
    invoiceprint_printer *p = invoiceprint_create();
    int result = OpenLine(&line) && OpenOnLine(p, &line) && job(p);
    invoiceprint_release(p);
    *data = TakeAndCloseLine(&line, length);
    return result;
}

/* The template whose one-thread result this is, or -1. */
static int TemplateOfCheck(const struct Outcome *o) {
    int t;
    for (t = 0; t < kTemplates; ++t)
        if (o->result == checkUnder[t].result && o->errorCode == checkUnder[t].errorCode) return t;
    return -1;
}

static int TemplateOfBytes(const char *data, size_t length, char *const under[], const size_t lengths[]) {
    int t;
    for (t = 0; t < kTemplates; ++t)
        if (data != NULL && length == lengths[t] && memcmp(data, under[t], length) == 0) return t;
    return -1;
}

/* How many whole invoice jobs, one after another, data begins with; *end is where they end. */
static int WholeInvoices(const char *data, size_t length, size_t *end) {
    size_t at = 0;
    int jobs = 0, found = 0;
    while (at < length && found >= 0) {
        int t;
        found = -1;
        for (t = 0; t < kTemplates && found < 0; ++t)
            if (length - at >= invoiceLength[t] && memcmp(data + at, invoiceUnder[t], invoiceLength[t]) == 0) found = t;
        if (found >= 0) {
            at += invoiceLength[found];
            ++jobs;
        }
    }
    *end = at;
    return jobs;
}


/* ---- the one-thread reference ---------------------------------------------------------------- */

static void Reference(void) {
    int t, i;
    for (t = 0; t < kTemplates; ++t) {
        char name[64];
        invoiceprint_printer *p = invoiceprint_create();
        CHECK(invoiceprint_execute_text_command(p, INVOICEPRINT_LOAD_TEMPLATE, templatePath[t], 0) == 1);
        checkUnder[t] = Check(p);
        invoiceprint_release(p);
        snprintf(name, sizeof name, "reference-invoice-%d.prn", t);
        CHECK(JobOnFile(name, PrintInvoice, &invoiceUnder[t], &invoiceLength[t]) == 1);
        snprintf(name, sizeof name, "reference-summary-%d.prn", t);
        CHECK(JobOnFile(name, PrintSummary, &summaryUnder[t], &summaryLength[t]) == 1);
        CHECK(invoiceLength[t] > 0 && summaryLength[t] > 0);
    }
    /* The two templates tell apart what they print and how the check splits. */
    CHECK(invoiceLength[0] != invoiceLength[1] || memcmp(invoiceUnder[0], invoiceUnder[1], invoiceLength[0]) != 0);
    CHECK(checkUnder[0].result == 1 && checkUnder[0].errorCode == 0);
    for (i = 0; i < kItems; ++i) CHECK(checkUnder[0].breaks[i] == (i == 5));
    CHECK(memcmp(checkUnder[0].breaks, checkUnder[1].breaks, sizeof checkUnder[0].breaks) != 0 ||
          checkUnder[0].result != checkUnder[1].result);
}

/* ---- the threads ------------------------------------------------------------------------------ */

/* Counts a worker's job under its template; the bytes of one that matches neither are kept. */
static void Count(int underTemplate, const char *kind, int worker, int round, const char *data, size_t length) {
    CHECK(underTemplate >= 0);
    if (underTemplate >= 0) {
        atomic_fetch_add(&jobsUnder[underTemplate], 1);
    } else {
        char name[64];
        snprintf(name, sizeof name, "worker-%d-round-%d-%s.prn", worker, round, kind);
        KeepBytes(name, data, length);
    }
}

/* Each worker's printer for its checks, which has loaded a template itself (a printer that never
 * loaded one refuses to check). */
static invoiceprint_printer *checker[kWorkers];

static void *Worker(void *arg) {
    int id = (int)(intptr_t)arg, round;
    /* Past its rounds a worker goes on (a few more at most) until jobs ran under both templates:
       when the loader's turns fall between the shared printer's long jobs, the first rounds may
       all meet one template. */
    for (round = 0; round < kRounds || (round < kRounds + kExtraRounds &&
                                        (atomic_load(&jobsUnder[0]) == 0 || atomic_load(&jobsUnder[1]) == 0));
         ++round) {
        char *data;
        size_t length = 0;
        struct Outcome o = Check(checker[id]);
        CHECK(TemplateOfCheck(&o) >= 0);

        CHECK(JobOnLine(PrintInvoice, &data, &length) == 1);
        Count(TemplateOfBytes(data, length, invoiceUnder, invoiceLength), "invoice", id, round, data, length);
        free(data);
        CHECK(JobOnLine(PrintSummary, &data, &length) == 1);
        Count(TemplateOfBytes(data, length, summaryUnder, summaryLength), "summary", id, round, data, length);
        free(data);
    }
    return NULL;
}

static invoiceprint_printer *shared;

static void *Sharer(void *arg) {
    int job;
    (void)arg;
    for (job = 0; job < kSharedJobs; ++job) CHECK(PrintInvoice(shared) == 1);
    return NULL;
}

/* The template the loader loads after last. A load waits for the jobs that run and the jobs that
 * come meanwhile wait for it, so loads fall between the jobs, and their rhythm can lock with the
 * workers' so that one template only ever meets checks (seen as every worker job under one
 * template): while one template has had no worker job yet, it is loaded again, else they take
 * turns. */
static int NextTemplate(int last) {
    const int fixed = atomic_load(&jobsUnder[0]), variable = atomic_load(&jobsUnder[1]);
    if (fixed == 0 && variable > 0) return 0;
    if (variable == 0 && fixed > 0) return 1;
    return 1 - last;
}

/* The templates in turn until the printing is over; the fixed one last. */
static void *Loader(void *arg) {
    int turn = 1;
    invoiceprint_printer *p = invoiceprint_create();
    (void)arg;
    while (!atomic_load(&stop)) {
        CHECK(invoiceprint_execute_text_command(p, INVOICEPRINT_LOAD_TEMPLATE, templatePath[turn], 0) == 1);
        turn = NextTemplate(turn);
        SleepMs(120);
    }
    CHECK(invoiceprint_execute_text_command(p, INVOICEPRINT_LOAD_TEMPLATE, templatePath[0], 0) == 1);
    invoiceprint_release(p);
    return NULL;
}

/* Documents and rows made, filled, misused and released as fast as they go. */
static void *DocumentChurn(void *arg) {
    int made = 0;
    (void)arg;
    while (!atomic_load(&stop) || made < 100) {
        invoiceprint_printer *p = invoiceprint_create();
        invoiceprint_document *d = invoiceprint_create_invoice_data(p);
        invoiceprint_row *added, *orphan;
        added = invoiceprint_document_new_row(d);
        orphan = invoiceprint_document_new_row(d);
        CHECK(invoiceprint_row_set_value(added, "k", "v") == 1);
        CHECK(invoiceprint_document_add_row(d, added) == 1);
        CHECK(invoiceprint_document_add_row(d, added) == 0);
        CHECK(invoiceprint_row_set_value(added, "k", "v") == 0);
        CHECK(invoiceprint_document_set_value(d, "k", "v") == 1);
        CHECK(invoiceprint_document_get_row_count(d) == 1);
        CHECK(invoiceprint_document_is_invoice_break(d, 99) >= 0);
        invoiceprint_release(p);
        invoiceprint_document_release(d);
        CHECK(invoiceprint_document_add_row(d, orphan) == 0);
        CHECK(invoiceprint_row_set_value(orphan, "k", "v") == 0);
        CHECK(invoiceprint_document_get_row_count(d) == 0);
        ++made;
    }
    return NULL;
}

/* What the shared printer got, parsed as whole invoice jobs one after another. */
static void SharedJobsFollowEachOtherWhole(char *data, size_t length) {
    size_t end = 0;
    const int jobs = data != NULL ? WholeInvoices(data, length, &end) : 0;
    CHECK(data != NULL);
    if (data != NULL && end != length) fprintf(stderr, "the shared printer's bytes at %zu are no whole job\n", end);
    CHECK(jobs == kSharers * kSharedJobs && end == length);
    if (jobs != kSharers * kSharedJobs || end != length) KeepBytes("shared-printer.prn", data, length);
    free(data);
}

static void AllAtOnce(void) {
    pthread_t workers[kWorkers], sharers[kSharers], loader, churn;
    struct Line sharedLine;
    size_t sharedLength = 0;
    char *sharedBytes;
    int i;
    shared = invoiceprint_create();
    CHECK(OpenLine(&sharedLine) && OpenOnLine(shared, &sharedLine));
    for (i = 0; i < kWorkers; ++i) {
        checker[i] = invoiceprint_create();
        CHECK(invoiceprint_execute_text_command(checker[i], INVOICEPRINT_LOAD_TEMPLATE, templatePath[0], 0) == 1);
    }
    atomic_store(&stop, 0);
    CHECK(pthread_create(&loader, NULL, Loader, NULL) == 0);
    CHECK(pthread_create(&churn, NULL, DocumentChurn, NULL) == 0);
    for (i = 0; i < kWorkers; ++i) CHECK(pthread_create(&workers[i], NULL, Worker, (void *)(intptr_t)i) == 0);
    for (i = 0; i < kSharers; ++i) CHECK(pthread_create(&sharers[i], NULL, Sharer, NULL) == 0);
    for (i = 0; i < kWorkers; ++i) pthread_join(workers[i], NULL);
    for (i = 0; i < kSharers; ++i) pthread_join(sharers[i], NULL);
    atomic_store(&stop, 1);
    pthread_join(loader, NULL);
    pthread_join(churn, NULL);
    invoiceprint_release(shared);
    for (i = 0; i < kWorkers; ++i) invoiceprint_release(checker[i]);
    printf("worker jobs under the fixed template: %d, under the variable one: %d\n", atomic_load(&jobsUnder[0]),
           atomic_load(&jobsUnder[1]));
    CHECK(atomic_load(&jobsUnder[0]) > 0 && atomic_load(&jobsUnder[1]) > 0);
    sharedBytes = TakeAndCloseLine(&sharedLine, &sharedLength);
    SharedJobsFollowEachOtherWhole(sharedBytes, sharedLength);
}

int main(int argc, char **argv) {
    const char *tmp = getenv("TMPDIR");
    int t;
    if (argc != 2) {
        fprintf(stderr, "usage: %s SOURCE_DIR\n", argv[0]);
        return 2;
    }
    /* A lock that is never let go would hang the run: the alarm ends it instead. */
    alarm(240);
    sourceDir = argv[1];
    snprintf(templatePath[0], sizeof templatePath[0], "%s/examples/invoice-fixed.ini", sourceDir);
    snprintf(templatePath[1], sizeof templatePath[1], "%s/examples/invoice-variable.ini", sourceDir);
    snprintf(workDir, sizeof workDir, "%s/ip-c-threads-XXXXXX", tmp != NULL && *tmp != '\0' ? tmp : P_tmpdir);
    if (mkdtemp(workDir) == NULL) {
        perror("mkdtemp");
        return 1;
    }
    {
        char log[600];
        snprintf(log, sizeof log, "%s/failures.txt", workDir);
        KeepFailuresIn(log);
    }

    Reference();
    if (failures == 0) AllAtOnce();
    for (t = 0; t < kTemplates; ++t) {
        free(invoiceUnder[t]);
        free(summaryUnder[t]);
    }

    return FinishChecks("c_threads_test", workDir);
}
