// INVOICEPRINT_EXPORT marks the library's exports: CreateInvoicePrint and the C interface of
// invoiceprint.h (their versions are in src/api/exports.map). The build defines it for
// its target where the default does not serve (a Windows DLL: __declspec(dllexport)); otherwise
// the symbol is given default visibility, the rest of the library being built hidden.
#ifndef INVOICEPRINT_PLATFORM_EXPORT_H
#define INVOICEPRINT_PLATFORM_EXPORT_H

#ifndef INVOICEPRINT_EXPORT
#define INVOICEPRINT_EXPORT __attribute__((visibility("default")))
#endif

#endif  // INVOICEPRINT_PLATFORM_EXPORT_H
