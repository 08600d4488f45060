// A minimal host: loads libinvoiceprint.so, opens the printer, optionally loads a print template,
// initialises the printer and closes it again.
//
//   minimal_host DEVICE [TEMPLATE [LIBRARY]]
//
// DEVICE is a device name such as COM1, COM:/dev/ttyUSB0, LPT1 or LPT:capture.prn. LIBRARY
// defaults to libinvoiceprint.so.1 next to this program. Exit status 0 when every step worked.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "invoiceprint/InvoicePrint.h"
#include "LibraryNextTo.h"

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DEVICE [TEMPLATE [LIBRARY]]\n", argv[0]);
        return 2;
    }
    std::string library = argc > 3 ? argv[3] : LibraryNextTo(argv[0]);

    void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    auto create = reinterpret_cast<CreateInvoicePrintFn>(dlsym(handle, "CreateInvoicePrint"));
    IInvoicePrint *printer = create != nullptr ? create() : nullptr;
    if (printer == nullptr) {
        std::fprintf(stderr, "cannot create the invoice-printing object\n");
        dlclose(handle);
        return 1;
    }

    const char *failure = nullptr;
    printer->ExecuteCommand(InvoicePrintSetDeviceName, reinterpret_cast<intptr_t>(argv[1]), 0);
    if (printer->ExecuteCommand(InvoicePrintOpenDevice, 0, 0) != 1)
        failure = "cannot open the device";
    else if (argc > 2 && printer->ExecuteCommand(InvoicePrintLoadTemplate, reinterpret_cast<intptr_t>(argv[2]), 0) != 1)
        failure = "cannot load the template";
    else if (printer->ExecuteCommand(InvoicePrintInitializePrinter, 0, 0) != 1)
        failure = "the printer did not take its initialisation";
    printer->ExecuteCommand(InvoicePrintCloseDevice, 0, 0);
    printer->Release();
    dlclose(handle);

    if (failure != nullptr) std::fprintf(stderr, "%s: %s\n", argv[1], failure);
    return failure == nullptr ? 0 : 1;
}
