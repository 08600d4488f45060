// The documents and rows of this library that are alive in the process, so that an operation
// handed an IPrintData or an IPrintRow can tell one of ours from a null, released or foreign
// pointer without dereferencing it, and the lock that guards them.
//
// The document lock: one recursive mutex for the whole process guards the registry and the
// contents of every live document and row. Every operation of CPrintData and CPrintRow takes it,
// and so does every reader of a document (the check and the prints, while they read it into
// their holder), so a document filled on one thread and printed on another is never read half
// changed, and one released on one thread is never read after it is gone. It is recursive so
// that a caller may hold it across a lookup and the operation it then calls (the C interface
// does). Lock order: it is the innermost lock but for the check-item table's (CheckItemTable.h),
// which is never taken while it is held, and nothing that waits for a device or calls a host's
// handler runs while it is held.
#ifndef INVOICEPRINT_DATA_DOCUMENTREGISTRY_H
#define INVOICEPRINT_DATA_DOCUMENTREGISTRY_H

#include <mutex>

#include "invoiceprint/InvoicePrint.h"

namespace invoiceprint {

class CPrintData;
class CPrintRow;

// Holds the document lock for as long as it lives.
std::unique_lock<std::recursive_mutex> LockDocuments();

// Called by CPrintData's constructor. Throws std::bad_alloc when memory cannot be obtained.
void RegisterLiveDocument(CPrintData *document);

// Called by CPrintData's destructor; an unknown pointer is ignored. The rows the document made
// that were never added to a document are destroyed with it.
void UnregisterLiveDocument(CPrintData *document) noexcept;

// The live document at this address, or null for null, for a document already released and for
// any object this library did not create. Only addresses are compared: an unknown pointer is
// never dereferenced. The answer stays true only while the caller holds the document lock.
CPrintData *FindLiveDocument(IPrintData *document) noexcept;

// A row made by maker's NewRow, live until it is added to a document or maker is released.
// Throws std::bad_alloc when memory cannot be obtained.
void RegisterLiveRow(CPrintRow *row, const CPrintData *maker);

// Forgets a row that is being destroyed; an unknown pointer is ignored.
void UnregisterLiveRow(CPrintRow *row) noexcept;

// The live row at this address, or null for null, for a row already added or destroyed with its
// document, and for any object this library did not create. Compared by address only, as above.
CPrintRow *FindLiveRow(IPrintRow *row) noexcept;

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DATA_DOCUMENTREGISTRY_H
