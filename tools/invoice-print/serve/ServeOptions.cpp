#include "serve/ServeOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace invoiceprint {
namespace {

// The longest --idle: a day.
constexpr long long kMaxIdleSeconds = 86400;

bool ParseCount(const std::string &name, const std::string &text, long long low, long long *value,
                std::string *reason, long long high = LLONG_MAX) {
    char *end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || number < low || number > high) {
        *reason = name + " must be a whole number " +
                  (high == LLONG_MAX ? "of at least " + std::to_string(low)
                                     : "from " + std::to_string(low) + " to " + std::to_string(high)) +
                  ", not \"" + text + "\"";
        return false;
    }
    *value = number;
    return true;
}

}  // namespace

bool ParseServeOptions(const std::vector<std::string> &args, ServeOptions *options, bool *help,
                       std::string *reason) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasValue = false;
        const size_t equals = name.find('=');
        if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.erase(equals);
            hasValue = true;
        }
        if (name == "--help" || name == "-h") {
            *help = true;
            continue;
        }
        const struct {
            const char *name;
            bool *flag;
        } flags[] = {{"--listen-any", &options->listenAny}, {"--pty", &options->pty},
                     {"--paper-out", &options->paperOut},   {"--cover-open", &options->coverOpen},
                     {"--offline", &options->offline},      {"--no-status", &options->noStatus}};
        bool flag = false;
        for (const auto &f : flags) {
            if (name == f.name && !hasValue) *f.flag = flag = true;
        }
        if (flag) continue;
        for (const auto &f : flags) {
            if (name == f.name) {
                *reason = name + " takes no value";
                return false;
            }
        }
        static const char *const kValued[] = {"--listen", "--out", "--png", "--stall-after", "--drop-after",
                                              "--slow", "--jobs", "--idle", "--paper-out-after"};
        bool known = false;
        for (const char *valued : kValued) known = known || name == valued;
        if (!known) {
            *reason = "serve does not take " + name + " (see invoice-print serve --help)";
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                *reason = "option " + name + " needs a value";
                return false;
            }
            value = args[++i];
        }
        if (name == "--listen") options->listen = value;
        else if (name == "--out") options->outDir = value;
        else if (name == "--png") options->pngDir = value;
        else if (name == "--stall-after" && !ParseCount(name, value, 0, &options->stallAfter, reason)) return false;
        else if (name == "--drop-after" && !ParseCount(name, value, 0, &options->dropAfter, reason)) return false;
        else if (name == "--slow" && !ParseCount(name, value, 1, &options->slow, reason)) return false;
        else if (name == "--jobs" && !ParseCount(name, value, 1, &options->jobs, reason)) return false;
        else if (name == "--idle" && !ParseCount(name, value, 1, &options->idleSeconds, reason, kMaxIdleSeconds)) return false;
        else if (name == "--paper-out-after" && !ParseCount(name, value, 0, &options->paperOutAfter, reason)) return false;
    }
    if (options->outDir.empty()) {
        *reason = "--out needs a directory";
        return false;
    }
    return true;
}

}  // namespace invoiceprint
