// Helpers of the layout tests: GBK texts written as UTF-8, and a clean template per test.
#ifndef INVOICEPRINT_TESTS_LAYOUT_LAYOUTTESTSUPPORT_H
#define INVOICEPRINT_TESTS_LAYOUT_LAYOUTTESTSUPPORT_H

#include <cstring>
#include <stdexcept>
#include <string>

#include "support/GbkText.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {
namespace test {

using testsupport::Convert;
using testsupport::Gbk;
using testsupport::Utf8;

template <size_t N>
void SetText(char (&field)[N], const std::string &utf8) {
    std::string bytes = Gbk(utf8);
    if (bytes.size() >= N) throw std::length_error("template text too long");
    std::memset(field, 0, N);
    std::memcpy(field, bytes.data(), bytes.size());
}

// Resets the process-wide template to all zero.
inline PrintTemplate &FreshTemplate() {
    TheTemplate() = PrintTemplate{};
    return TheTemplate();
}

}  // namespace test
}  // namespace invoiceprint

#endif  // INVOICEPRINT_TESTS_LAYOUT_LAYOUTTESTSUPPORT_H
