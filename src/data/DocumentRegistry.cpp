#include "data/DocumentRegistry.h"

#include <map>
#include <new>
#include <set>

#include "data/PrintData.h"
#include "data/PrintRow.h"

namespace invoiceprint {
namespace {

// Ordered containers hold no memory once they are empty (a hash set keeps its bucket array), so a
// host that releases every document and then unloads the library leaves nothing behind.
struct Registry {
    std::recursive_mutex lock;
    std::set<const IPrintData *> documents;
    // Each live row with the document whose NewRow made it.
    std::map<const IPrintRow *, const CPrintData *> rows;
};

// Built on first use and never destroyed, so a host that releases a document while the process
// exits (after our static objects are gone) still finds the registry and its lock.
Registry &Live() {
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry *live = ::new (storage) Registry();
    return *live;
}

}  // namespace

std::unique_lock<std::recursive_mutex> LockDocuments() { return std::unique_lock<std::recursive_mutex>(Live().lock); }

void RegisterLiveDocument(CPrintData *document) {
    const auto hold = LockDocuments();
    Live().documents.insert(static_cast<IPrintData *>(document));
}

void UnregisterLiveDocument(CPrintData *document) noexcept {
    const auto hold = LockDocuments();
    Registry &live = Live();
    live.documents.erase(static_cast<IPrintData *>(document));
    // A row the host made and never added would otherwise be lost, and a later AddRow of it
    // would find a row whose document is gone. Rows are few: a host adds them as it makes them.
    for (auto row = live.rows.begin(); row != live.rows.end();) {
        if (row->second != document) {
            ++row;
            continue;
        }
        const CPrintRow *orphan = static_cast<const CPrintRow *>(row->first);
        row = live.rows.erase(row);
        delete orphan;
    }
}

CPrintData *FindLiveDocument(IPrintData *document) noexcept {
    if (document == nullptr) return nullptr;
    const auto hold = LockDocuments();
    const std::set<const IPrintData *> &live = Live().documents;
    // Comparing the address is all that is done with an unknown pointer.
    if (live.find(document) == live.end()) return nullptr;
    return static_cast<CPrintData *>(document);
}

void RegisterLiveRow(CPrintRow *row, const CPrintData *maker) {
    const auto hold = LockDocuments();
    Live().rows.emplace(static_cast<IPrintRow *>(row), maker);
}

void UnregisterLiveRow(CPrintRow *row) noexcept {
    const auto hold = LockDocuments();
    Live().rows.erase(static_cast<IPrintRow *>(row));
}

CPrintRow *FindLiveRow(IPrintRow *row) noexcept {
    if (row == nullptr) return nullptr;
    const auto hold = LockDocuments();
    const auto &live = Live().rows;
    if (live.find(row) == live.end()) return nullptr;
    return static_cast<CPrintRow *>(row);
}

}  // namespace invoiceprint
