/* The checks of the C test programs: a condition that fails is reported with its line and
 * counted, from any thread, and the program ends with the count (its work folder kept when
 * anything failed). */
#ifndef INVOICEPRINT_TESTS_CAPI_CCHECKS_H
#define INVOICEPRINT_TESTS_CAPI_CCHECKS_H

/* The checks that failed so far; read it once the threads that check have been joined. */
extern int failures;

/* From now on each failed check is also appended to the file at path (in the work folder, which
 * is kept when anything failed). */
void KeepFailuresIn(const char *path);

/* Reports a failed check and counts it; safe from any thread. */
void CheckFailed(const char *file, int line, const char *condition);

#define CHECK(condition)                                                \
    do {                                                                \
        if (!(condition)) CheckFailed(__FILE__, __LINE__, #condition); \
    } while (0)

/* The exit status: 0 with workDir removed when every check passed, else 1 with it kept. */
int FinishChecks(const char *program, const char *workDir);

#endif /* INVOICEPRINT_TESTS_CAPI_CCHECKS_H */
