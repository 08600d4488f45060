// The program's operator new and delete, on malloc, with a counter in front. Kept in a file of
// its own so no caller sees the pair inlined.
#include "api/AllocationFaults.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define IP_ALLOCATION_FAULTS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IP_ALLOCATION_FAULTS 0
#endif
#endif
#ifndef IP_ALLOCATION_FAULTS
#define IP_ALLOCATION_FAULTS 1
#endif

namespace {
long gAllocationsLeft = -1;  // -1: never fail
bool gFailed = false;
}  // namespace

namespace testsupport {
bool AllocationFaultsAvailable() { return IP_ALLOCATION_FAULTS != 0; }
void FailAllocationsAfter(long n) {
    gAllocationsLeft = n;
    gFailed = false;
}
bool AllocationFailed() { return gFailed; }
}  // namespace testsupport

#if IP_ALLOCATION_FAULTS
void *operator new(std::size_t size) {
    if (gAllocationsLeft == 0) {
        gFailed = true;
        throw std::bad_alloc();
    }
    if (gAllocationsLeft > 0) --gAllocationsLeft;
    if (void *p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
#endif
