// Helpers for the print-job, check and end-to-end tests: GBK text from readable UTF-8, print
// templates written with CR LF into a temporary directory, and whole-file reads.
#ifndef INVOICEPRINT_TESTS_SUPPORT_JOBFIXTURES_H
#define INVOICEPRINT_TESTS_SUPPORT_JOBFIXTURES_H

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/GbkText.h"
#include "support/TestFiles.h"

namespace jobfixtures {

using testsupport::Convert;
using testsupport::Gbk;
using testsupport::Utf8;

// Every LF becomes CR LF.
inline std::string CrLf(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A template file's bytes from a readable UTF-8 source with LF line ends.
inline std::string TemplateText(const std::string &utf8) { return Gbk(CrLf(utf8)); }

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Hexadecimal bytes for failure messages.
inline std::string Hex(const std::string &bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

}  // namespace jobfixtures

#endif  // INVOICEPRINT_TESTS_SUPPORT_JOBFIXTURES_H
