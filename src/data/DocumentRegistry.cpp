#include "data/DocumentRegistry.h"

#include <new>
#include <set>

#include "data/PrintData.h"

namespace invoiceprint {
namespace {

// An ordered set holds no memory once it is empty (a hash set keeps its bucket array), so a host
// that releases every document and then unloads the library leaves nothing behind.
using LiveSet = std::set<const IPrintData *>;

// Built on first use and never destroyed, so a host that releases a document while the process
// exits (after our static objects are gone) still finds the set.
LiveSet &LiveDocuments() {
    alignas(LiveSet) static unsigned char storage[sizeof(LiveSet)];
    static LiveSet *live = ::new (storage) LiveSet();
    return *live;
}

}  // namespace

void RegisterLiveDocument(CPrintData *document) { LiveDocuments().insert(static_cast<IPrintData *>(document)); }

void UnregisterLiveDocument(CPrintData *document) noexcept {
    LiveDocuments().erase(static_cast<IPrintData *>(document));
}

CPrintData *FindLiveDocument(IPrintData *document) noexcept {
    if (document == nullptr) return nullptr;
    LiveSet &live = LiveDocuments();
    // Comparing the address is all that is done with an unknown pointer.
    if (live.find(document) == live.end()) return nullptr;
    return static_cast<CPrintData *>(document);
}

}  // namespace invoiceprint
