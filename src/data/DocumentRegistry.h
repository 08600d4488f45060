// The documents of this library that are alive in the process, so that an operation handed an
// IPrintData can tell one of ours from a null or foreign pointer without dereferencing it.
#ifndef INVOICEPRINT_DATA_DOCUMENTREGISTRY_H
#define INVOICEPRINT_DATA_DOCUMENTREGISTRY_H

#include "invoiceprint/InvoicePrint.h"

namespace invoiceprint {

class CPrintData;

// Called by CPrintData's constructor. Throws std::bad_alloc when memory cannot be obtained.
void RegisterLiveDocument(CPrintData *document);

// Called by CPrintData's destructor; an unknown pointer is ignored.
void UnregisterLiveDocument(CPrintData *document) noexcept;

// The live document at this address, or null for null, for a document already released and for
// any object this library did not create. Only addresses are compared: an unknown pointer is
// never dereferenced.
CPrintData *FindLiveDocument(IPrintData *document) noexcept;

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DATA_DOCUMENTREGISTRY_H
