// A reader/writer lock that lets a waiting writer in first: once a writer waits, new readers wait
// behind it, so a writer is never starved by readers that keep overlapping (four printers that
// print without a pause between their jobs would otherwise hold a template load off for ever).
// Readers already inside finish first. It has lock/unlock and lock_shared/unlock_shared, so
// std::shared_lock and std::unique_lock hold it. Not recursive in either mode: a thread that holds
// it shared and asks again while a writer waits would wait for itself.
#ifndef INVOICEPRINT_COMMON_READWRITELOCK_H
#define INVOICEPRINT_COMMON_READWRITELOCK_H

#include <condition_variable>
#include <mutex>

namespace invoiceprint {

class CReadWriteLock {
public:
    CReadWriteLock() = default;
    CReadWriteLock(const CReadWriteLock &) = delete;
    CReadWriteLock &operator=(const CReadWriteLock &) = delete;

    void lock() {
        std::unique_lock<std::mutex> hold(state_);
        ++writersWaiting_;
        turn_.wait(hold, [this] { return !writing_ && readers_ == 0; });
        --writersWaiting_;
        writing_ = true;
    }
    void unlock() {
        {
            const std::lock_guard<std::mutex> hold(state_);
            writing_ = false;
        }
        turn_.notify_all();
    }
    void lock_shared() {
        std::unique_lock<std::mutex> hold(state_);
        turn_.wait(hold, [this] { return !writing_ && writersWaiting_ == 0; });
        ++readers_;
    }
    void unlock_shared() {
        bool last;
        {
            const std::lock_guard<std::mutex> hold(state_);
            last = --readers_ == 0;
        }
        if (last) turn_.notify_all();
    }

private:
    std::mutex state_;
    std::condition_variable turn_;
    int readers_ = 0;
    int writersWaiting_ = 0;
    bool writing_ = false;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_COMMON_READWRITELOCK_H
