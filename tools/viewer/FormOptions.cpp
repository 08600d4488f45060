// The scan placement options that every command drawing a form scan under the paper takes
// (declared in Viewer.h).
#include <cstdlib>

#include "Viewer.h"

namespace invoiceprint {
namespace {

bool ParseNumber(const std::string &text, double &value) {
    if (text.empty()) return false;
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

}  // namespace

bool ParseFormOffset(const std::string &text, PngOptions &options, std::string &error) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos || !ParseNumber(text.substr(0, comma), options.formOffsetX) ||
        !ParseNumber(text.substr(comma + 1), options.formOffsetY)) {
        error = "--form-offset wants X,Y in motion units, not \"" + text + "\"";
        return false;
    }
    return true;
}

bool ParseFormScale(const std::string &text, PngOptions &options, std::string &error) {
    if (!ParseNumber(text, options.formScale) || !(options.formScale > 0)) {
        error = "--form-scale wants a positive number, not \"" + text + "\"";
        return false;
    }
    return true;
}

}  // namespace invoiceprint
