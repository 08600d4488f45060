// Golden files (reviewed pages and captures) are compared, and rewritten only on request through
// an environment variable. A run that rewrites never passes: each rewritten file is reported as a
// failure, so nothing can pass by rewriting what it compares, and the new file is read by eye
// before a later run compares against it. Under CI (CI set) a request to rewrite is refused.
#ifndef INVOICEPRINT_TESTS_SUPPORT_GOLDENFILES_H
#define INVOICEPRINT_TESTS_SUPPORT_GOLDENFILES_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/TestFiles.h"

namespace testsupport {

// True when variable asks for the golden files to be rewritten and the run may do it.
inline bool GoldenRewriteRequested(const char *variable) {
    const char *value = std::getenv(variable);
    if (value == nullptr || *value == '\0' || std::string(value) == "0") return false;
    const char *ci = std::getenv("CI");
    if (ci != nullptr && *ci != '\0') {
        ADD_FAILURE() << variable << " is refused under CI: golden files are only compared there";
        return false;
    }
    return true;
}

// Rewrites a golden file and fails the test that did it.
inline void RewriteGolden(const char *variable, const std::string &path, const std::string &bytes) {
    WriteFile(path, bytes);
    ADD_FAILURE() << "rewrote " << path << " (" << variable << " set): review it, then run again without "
                  << variable;
}

}  // namespace testsupport

#endif
