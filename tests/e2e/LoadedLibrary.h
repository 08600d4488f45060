// The built library as a host loads it, for the end-to-end tests: opened once with dlopen
// (RTLD_NOW | RTLD_LOCAL) and kept for the process, and the factory of its invoice-printing object
// found by its exported name. Each is null when the library or the name is missing; dlerror()
// then says why.
#ifndef INVOICEPRINT_TESTS_E2E_LOADEDLIBRARY_H
#define INVOICEPRINT_TESTS_E2E_LOADEDLIBRARY_H

#include <dlfcn.h>

#include "invoiceprint/InvoicePrint.h"

namespace e2e {

inline void *Library() {
    static void *library = dlopen(IP_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    return library;
}

inline CreateInvoicePrintFn Factory() {
    return Library() == nullptr ? nullptr
                                : reinterpret_cast<CreateInvoicePrintFn>(dlsym(Library(), "CreateInvoicePrint"));
}

}  // namespace e2e

#endif  // INVOICEPRINT_TESTS_E2E_LOADEDLIBRARY_H
