// Loads libinvoiceprint.so the way any host does, with dlopen, and owns the object it creates.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_LIBRARYLOADER_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_LIBRARYLOADER_H

#include <string>

class IInvoicePrint;
class IInvoicePrintRules;
struct invoiceprint_printer;
struct invoiceprint_status;

namespace invoiceprint {

// The library file hosts look for: its SONAME.
constexpr const char kLibrarySoname[] = "libinvoiceprint.so.1";

// One loaded library with one IInvoicePrint and one IInvoicePrintRules made by it. The objects
// are released before the library is closed; none can be copied. A library with the C interface
// makes the printing object through it, so that the confirmation it offers (invoiceprint.h)
// applies to the same printer.
class LoadedLibrary {
public:
    LoadedLibrary() = default;
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;

    // Loads the library from explicitPath when it is not empty; otherwise, in this order, from
    // next to this program, from the library directory of an installation beside it (../lib),
    // and by its SONAME through the program's run path and the system's search. Then creates the
    // objects. Returns false with a one-line reason (every place tried) in *error.
    bool Load(const std::string &explicitPath, std::string *error);

    IInvoicePrint *printer() const { return printer_; }
    // The C interface's additions on the same printer; false (and nothing done) when the library
    // has none.
    bool SetConfirmation(int mode) const;
    // INVOICEPRINT_JOB_* of the last print; INVOICEPRINT_JOB_SENT without the C interface.
    int JobOutcome() const;
    // 1 with *status when the printer answered; 0 when it did not or the library cannot ask.
    int QueryStatus(invoiceprint_status *status) const;
    // The library's reason (GBK) why the object's last open or probe failed; empty when the
    // library is older than the export that says it.
    std::string DeviceErrorText() const;
    IInvoicePrintRules *rules() const { return rules_; }
    // The file the library was loaded from.
    const std::string &path() const { return path_; }

private:
    void *handle_ = nullptr;
    IInvoicePrint *printer_ = nullptr;
    invoiceprint_printer *cPrinter_ = nullptr;  // owns printer_ when set
    void (*release_)(invoiceprint_printer *) = nullptr;
    int (*setConfirmation_)(invoiceprint_printer *, int) = nullptr;
    int (*jobOutcome_)(invoiceprint_printer *) = nullptr;
    int (*queryStatus_)(invoiceprint_printer *, invoiceprint_status *) = nullptr;
    IInvoicePrintRules *rules_ = nullptr;
    std::string path_;
};

// The directory of the running program ("." when it cannot be found).
std::string ProgramDirectory();

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_LIBRARYLOADER_H
