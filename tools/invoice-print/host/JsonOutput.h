// The one JSON object that a command run with --json writes to standard output. A text in it
// that is not valid UTF-8 (a document's own bytes quoted in a parse error) is written with U+FFFD
// in place of each bad byte, so the answer is always JSON and never an abort.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_JSONOUTPUT_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_JSONOUTPUT_H

#include <string>

#include <nlohmann/json.hpp>

namespace invoiceprint {

using Json = nlohmann::ordered_json;

// value on one line, ended by a newline.
std::string JsonLine(const Json &value);

// {"status": status, "error": reason} on one line: a command that failed.
std::string JsonFailureLine(int status, const std::string &reason);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_JSONOUTPUT_H
