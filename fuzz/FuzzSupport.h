// What every fuzz target shares: a clean process-wide state before each input, and the split of
// one input into the parts a target feeds to different layers.
#ifndef INVOICEPRINT_FUZZ_FUZZSUPPORT_H
#define INVOICEPRINT_FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/CheckItemTable.h"
#include "template/PrintTemplate.h"

namespace fuzzsupport {

// The library keeps one template configuration and one check-item table for the whole process;
// an input must not inherit what the one before it loaded or marked, or a finding could not be
// reproduced from its file alone.
inline void ResetProcessState() {
    invoiceprint::TheTemplate() = invoiceprint::PrintTemplate{};
    invoiceprint::ResetCheckItemTable();
}

// The input as text, cut into at most maxParts parts at each occurrence of separator (the last
// part keeps any further separators).
inline std::vector<std::string> SplitInput(const uint8_t *data, size_t size, std::string_view separator,
                                           size_t maxParts) {
    std::vector<std::string> parts;
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    while (parts.size() + 1 < maxParts) {
        const size_t at = rest.find(separator);
        if (at == std::string_view::npos) break;
        parts.emplace_back(rest.substr(0, at));
        rest.remove_prefix(at + separator.size());
    }
    parts.emplace_back(rest);
    return parts;
}

// The lines of a text, without their LF (a CR before it is kept: it is part of the value).
inline std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace fuzzsupport

#endif  // INVOICEPRINT_FUZZ_FUZZSUPPORT_H
