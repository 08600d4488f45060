#include "template/PrintTemplate.h"

#include <new>

namespace invoiceprint {

PrintTemplate &TheTemplate() {
    // Zero until the first successful load: every element at column 0, row 0, so nothing prints.
    static PrintTemplate configuration{};
    return configuration;
}

CReadWriteLock &TemplateLock() {
    // Built on first use and never destroyed: a host may print from an atexit handler after our
    // static objects are gone.
    alignas(CReadWriteLock) static unsigned char storage[sizeof(CReadWriteLock)];
    static CReadWriteLock *lock = ::new (storage) CReadWriteLock();
    return *lock;
}

}  // namespace invoiceprint
