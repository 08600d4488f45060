#include "data/DocumentRegistry.h"

#include <new>
#include <unordered_set>

#include "data/PrintData.h"

namespace invoiceprint {
namespace {

using LiveSet = std::unordered_set<const IPrintData *>;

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
    // Hashing and comparing the address is all that is done with an unknown pointer.
    if (live.find(document) == live.end()) return nullptr;
    return static_cast<CPrintData *>(document);
}

}  // namespace invoiceprint
