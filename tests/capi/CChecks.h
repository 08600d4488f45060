/* The checks of the C test programs: a condition that fails is reported with its line and
 * counted, and the program ends with the count (its work folder kept when anything failed). */
#ifndef INVOICEPRINT_TESTS_CAPI_CCHECKS_H
#define INVOICEPRINT_TESTS_CAPI_CCHECKS_H

#include <stdio.h>
#include <stdlib.h>

static int failures = 0;

#define CHECK(condition)                                                         \
    do {                                                                         \
        if (!(condition)) {                                                      \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                          \
        }                                                                        \
    } while (0)

/* The exit status: 0 with workDir removed when every check passed, else 1 with it kept. */
static int FinishChecks(const char *program, const char *workDir) {
    if (failures == 0) {
        char command[600];
        snprintf(command, sizeof command, "rm -rf '%s'", workDir);
        if (system(command) != 0) fprintf(stderr, "could not remove %s\n", workDir);
        printf("%s: all checks passed\n", program);
        return 0;
    }
    fprintf(stderr, "%s: %d checks failed; files kept in %s\n", program, failures, workDir);
    return 1;
}

#endif /* INVOICEPRINT_TESTS_CAPI_CCHECKS_H */
