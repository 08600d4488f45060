/*
 * Opens the library with dlopen, resolves its entry points by name and creates a printer and a
 * rules object from it. Load keeps the first candidate path that opens, and everything after that
 * hangs on its handle. The printer comes from the C interface when all six of its symbols are
 * found, otherwise from CreateInvoicePrint; cPrinter_ records which, and the C calls and the
 * destructor branch on it. When Load fails partway, what it already acquired stays in the members
 * for the destructor to release.
 */
#include "host/LibraryLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

#include "invoiceprint/InvoicePrint.h"
#include "invoiceprint/InvoicePrintRules.h"
#include "invoiceprint/invoiceprint.h"

#ifndef IP_INSTALL_LIBDIR
#define IP_INSTALL_LIBDIR "lib"
#endif

namespace invoiceprint {

std::string ProgramDirectory() {
    std::vector<char> buffer(4096);
    // readlink adds no terminating NUL, so the string below is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return ".";
    std::string path(buffer.data(), static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    // "/opt/bin/tool" gives "/opt/bin"; a slash at index 0 is kept, so "/tool" gives "/" and not
    // an empty string.
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

namespace {

template <typename T>
T Symbol(void *handle, const char *name) {
    return reinterpret_cast<T>(dlsym(handle, name));
}

}  // namespace

std::string LoadedLibrary::DeviceErrorText() const {
    if (handle_ == nullptr || printer_ == nullptr) return std::string();
    // Looked up on each call because the export is optional: a missing symbol ends as an empty
    // text.
    auto text = reinterpret_cast<InvoicePrintGetDeviceErrorTextFn>(dlsym(handle_, INVOICEPRINT_DEVICE_ERROR_TEXT_SYMBOL));
    const char *reason = text != nullptr ? text(printer_) : nullptr;
    return reason != nullptr ? reason : std::string();
}

LoadedLibrary::~LoadedLibrary() {
    // Both objects run code that lives in the library, so they must go before dlclose unmaps it.
    if (rules_ != nullptr) rules_->Release();
    // cPrinter_ owns printer_, so just one of the two is released. release_ cannot be null here:
    // Load creates cPrinter_ only after finding it.
    if (cPrinter_ != nullptr) {
        release_(cPrinter_);
    } else if (printer_ != nullptr) {
        printer_->Release();
    }
    if (handle_ != nullptr) dlclose(handle_);
}

bool LoadedLibrary::Load(const std::string &explicitPath, std::string *error) {
    std::vector<std::string> candidates;
    if (!explicitPath.empty()) {
        candidates.push_back(explicitPath);
    } else {
        const std::string dir = ProgramDirectory();
        candidates.push_back(dir + "/" + kLibrarySoname);
        candidates.push_back(dir + "/../" IP_INSTALL_LIBDIR "/" + kLibrarySoname);
        // With "lib" as the install directory the line above already added this path; with "lib64"
        // it is a second place to try.
        if (std::string(IP_INSTALL_LIBDIR) != "lib") candidates.push_back(dir + "/../lib/" + kLibrarySoname);
        // The build tree keeps the tool in tools/ below the library. The run path would find it
        // there too, but not when a sanitizer runtime intercepts dlopen and the run path it
        // consults is no longer the tool's.
        candidates.push_back(dir + "/../" + kLibrarySoname);
        candidates.push_back(kLibrarySoname);
    }

    std::string tried;
    for (const std::string &candidate : candidates) {
        // A path with a slash that does not exist is not worth dlopen's message.
        if (candidate.find('/') != std::string::npos && ::access(candidate.c_str(), F_OK) != 0 &&
            explicitPath.empty()) {
            // An explicit path is not skipped, so a mistyped one still reaches dlopen and its
            // reason is reported.
            continue;
        }
        // RTLD_NOW makes an unresolved function fail here, while other candidates can still be
        // tried, instead of in the middle of a print.
        handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ != nullptr) {
            path_ = candidate;
            break;
        }
        const char *reason = dlerror();
        tried += (tried.empty() ? "" : "; ") + std::string(reason != nullptr ? reason : candidate.c_str());
    }
    if (handle_ == nullptr) {
        *error = "cannot load the library: " + (tried.empty() ? std::string(kLibrarySoname) + " not found" : tried) +
                 (explicitPath.empty() ? " (use --library PATH)" : "");
        return false;
    }

    auto create = reinterpret_cast<CreateInvoicePrintFn>(dlsym(handle_, "CreateInvoicePrint"));
    if (create == nullptr) {
        *error = path_ + " is not the invoice-printing library: it has no CreateInvoicePrint";
        return false;
    }
    auto createC = Symbol<invoiceprint_printer *(*)()>(handle_, "invoiceprint_create");
    auto object = Symbol<void *(*)(invoiceprint_printer *)>(handle_, "invoiceprint_get_object");
    release_ = Symbol<void (*)(invoiceprint_printer *)>(handle_, "invoiceprint_release");
    setConfirmation_ = Symbol<int (*)(invoiceprint_printer *, int)>(handle_, "invoiceprint_set_confirmation");
    jobOutcome_ = Symbol<int (*)(invoiceprint_printer *)>(handle_, "invoiceprint_get_job_outcome");
    queryStatus_ = Symbol<int (*)(invoiceprint_printer *, invoiceprint_status *)>(handle_, "invoiceprint_query_status");
    // All or nothing: if one symbol is missing, cPrinter_ stays null and the three C calls below
    // return their fallback values without touching their pointers.
    if (createC != nullptr && object != nullptr && release_ != nullptr && setConfirmation_ != nullptr &&
        jobOutcome_ != nullptr && queryStatus_ != nullptr) {
        cPrinter_ = createC();
        printer_ = cPrinter_ != nullptr ? static_cast<IInvoicePrint *>(object(cPrinter_)) : nullptr;
    } else {
        printer_ = create();
    }
    if (printer_ == nullptr) {
        *error = "the library could not create its invoice-printing object";
        return false;
    }
    auto createRules = reinterpret_cast<CreateInvoicePrintRulesFn>(dlsym(handle_, INVOICEPRINT_RULES_FACTORY_SYMBOL));
    if (createRules == nullptr) {
        *error = path_ + " is older than this tool: it has no " INVOICEPRINT_RULES_FACTORY_SYMBOL " (version 1.1)";
        return false;
    }
    rules_ = createRules();
    if (rules_ == nullptr) {
        *error = "the library could not create its document rules";
        return false;
    }
    return true;
}

bool LoadedLibrary::SetConfirmation(int mode) const {
    return cPrinter_ != nullptr && setConfirmation_(cPrinter_, mode) == 1;
}

int LoadedLibrary::JobOutcome() const {
    return cPrinter_ != nullptr ? jobOutcome_(cPrinter_) : INVOICEPRINT_JOB_SENT;
}

int LoadedLibrary::QueryStatus(invoiceprint_status *status) const {
    return cPrinter_ != nullptr ? queryStatus_(cPrinter_, status) : 0;
}

}  // namespace invoiceprint
