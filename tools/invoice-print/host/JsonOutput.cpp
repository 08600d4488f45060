/*
 * Turns a JSON value into one newline-ended line; a failure's object goes through the same dump.
 */
#include "host/JsonOutput.h"

namespace invoiceprint {

std::string JsonLine(const Json &value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string JsonFailureLine(int status, const std::string &reason) {
    return JsonLine(Json({{"status", status}, {"error", reason}}));
}

}  // namespace invoiceprint
