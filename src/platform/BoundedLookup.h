// A host-name lookup bounded by a deadline, for the back ends' network printers.
//
// The system's resolver (getaddrinfo) may wait many seconds for a name server that does not
// answer and cannot be told to stop, so the lookup runs on a thread of its own and is given up
// when the time runs out. The thread is joined when it answers in time, which is the usual case;
// one given up on is left to finish on its own and frees what it found.
//
// Each back end supplies the system's calls; the waiting, the hand-over and the giving up are the
// same everywhere:
//   find(&result)  runs on the lookup's thread: the resolver's answer, 0 with *result on success;
//   release(list)  frees a result (called on the lookup's thread for one given up on);
//   pinLibrary()   keeps the library loaded for the rest of the process, called before a thread
//                  is given up on: it still runs code of ours when its resolver returns, even
//                  after the host has unloaded the library.
#ifndef INVOICEPRINT_PLATFORM_BOUNDEDLOOKUP_H
#define INVOICEPRINT_PLATFORM_BOUNDEDLOOKUP_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/Env.h"

namespace invoiceprint {

// Success with *result (the caller frees it with release), TimedOut when no answer came within
// timeoutMs, NotFound when the resolver found nothing (its status is no system error number: the
// name simply is not there), noThread when no thread could be started.
template <typename List, typename Find, typename Release>
PlatformStatus LookUpWithin(uint64_t timeoutMs, Find find, Release release, void (*pinLibrary)(),
                            PlatformStatus noThread, List **result) {
    // Shared by the caller and the thread; the last of the two to let go frees it.
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;  // the caller gave up: the thread frees what it found
        List *result = nullptr;
        int status = -1;
    };
    auto lookup = std::make_shared<Lookup>();
    std::thread worker;
    try {
        worker = std::thread([lookup, find, release] {
            List *list = nullptr;
            const int status = find(&list);
            std::lock_guard<std::mutex> lock(lookup->mutex);
            if (lookup->abandoned) {
                if (list != nullptr) release(list);
                return;
            }
            lookup->result = list;
            lookup->status = status;
            lookup->finished = true;
            lookup->done.notify_one();
        });
    } catch (const std::system_error &) {
        return noThread;
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    if (!lookup->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&lookup] { return lookup->finished; })) {
        lookup->abandoned = true;
        lock.unlock();
        pinLibrary();
        worker.detach();
        return PlatformStatus::Failed(PlatformError::TimedOut);
    }
    lock.unlock();
    worker.join();
    if (lookup->status != 0) {
        if (lookup->result != nullptr) release(lookup->result);
        return PlatformStatus::Failed(PlatformError::NotFound);
    }
    *result = lookup->result;
    return PlatformStatus::Ok();
}

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_BOUNDEDLOOKUP_H
