// A Windows host without the operator-message hook, so the DLL shows its message box: the
// printer is initialised with no device open, which tells the operator. Without a desktop the
// box cannot be shown and the text goes to standard error instead; either way the call must
// return. Prints "the job returned N" when it did.
#include <windows.h>

#include <cstdio>
#include <string>

#include "invoiceprint/InvoicePrint.h"

int main() {
    char path[MAX_PATH];
    std::string dir(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
    dir = dir.substr(0, dir.find_last_of("\\/"));
    HMODULE library = LoadLibraryA((dir + "\\invoiceprint.dll").c_str());
    if (library == nullptr) return 1;
    auto create = reinterpret_cast<CreateInvoicePrintFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "CreateInvoicePrint")));
    IInvoicePrint *printer = create != nullptr ? create() : nullptr;
    if (printer == nullptr) return 1;
    const int result = printer->ExecuteCommand(InvoicePrintInitializePrinter, 0, 0);
    printer->Release();
    FreeLibrary(library);
    std::printf("the job returned %d\n", result);
    return 0;
}
