/*
 * Counts failed checks and reports them on standard error, and in a log file once a path is set;
 * one mutex guards the path and keeps reports from different threads whole. The final count
 * decides the exit status and whether the work folder survives.
 */
#include "CChecks.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

int failures = 0;
static pthread_mutex_t failureLock = PTHREAD_MUTEX_INITIALIZER;
static char failureLog[1100];

void KeepFailuresIn(const char *path) {
    pthread_mutex_lock(&failureLock);
    snprintf(failureLog, sizeof failureLog, "%s", path);
    pthread_mutex_unlock(&failureLock);
}

void CheckFailed(const char *file, int line, const char *condition) {
    FILE *log;
    pthread_mutex_lock(&failureLock);
    fprintf(stderr, "%s:%d: failed: %s\n", file, line, condition);
    /* A run's output may be cut short where it is shown; the kept folder still says what failed. */
    if (failureLog[0] != '\0' && (log = fopen(failureLog, "a")) != NULL) {
        /* Closing after each line flushes it, so earlier failures stay on disk if the program
           crashes later. */
        fprintf(log, "%s:%d: failed: %s\n", file, line, condition);
        fclose(log);
    }
    ++failures;
    pthread_mutex_unlock(&failureLock);
}

int FinishChecks(const char *program, const char *workDir) {
    if (failures == 0) {
        char command[600];
        snprintf(command, sizeof command, "rm -rf '%s'", workDir);
        /* A failed removal is only reported; the status stays 0. */
        if (system(command) != 0) fprintf(stderr, "could not remove %s\n", workDir);
        printf("%s: all checks passed\n", program);
        return 0;
    }
    fprintf(stderr, "%s: %d checks failed; files kept in %s\n", program, failures, workDir);
    return 1;
}
