// Allocation failure on request for the test program: once armed with n, the allocations after
// the first n fail as memory running out does, until disarmed. Under the sanitizers, which bring
// their own allocator, it is not available.
#ifndef INVOICEPRINT_TESTS_API_ALLOCATIONFAULTS_H
#define INVOICEPRINT_TESTS_API_ALLOCATIONFAULTS_H

namespace testsupport {

bool AllocationFaultsAvailable();
void FailAllocationsAfter(long n);  // -1 disarms
// True when an allocation has failed since the last FailAllocationsAfter.
bool AllocationFailed();

}  // namespace testsupport

#endif
