#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "platform/BoundedLookup.h"

namespace invoiceprint {
namespace {

// Stands for the resolver's list: the test counts what is freed.
struct Found {
    int value;
};

std::atomic<int> pins{0};
void CountPin() { ++pins; }

const PlatformStatus kNoThread = PlatformStatus::Failed(PlatformError::Other, 11);

TEST(BoundedLookupTest, AnAnswerInTimeIsTheResult) {
    pins = 0;
    std::atomic<int> released{0};
    auto release = [&released](Found *found) {
        ++released;
        delete found;
    };
    Found *result = nullptr;
    const PlatformStatus status = LookUpWithin(
        30000, [](Found **list) { *list = new Found{7}; return 0; }, release, CountPin, kNoThread, &result);
    ASSERT_TRUE(status.ok());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->value, 7);
    EXPECT_EQ(released, 0);  // the caller's to free
    EXPECT_EQ(pins, 0);      // nothing is left running
    delete result;
}

// A resolver's failure is no system error: the name is not there, and whatever it returned with
// the failure is freed.
TEST(BoundedLookupTest, AFailedLookupIsNotFoundAndFreesItsList) {
    std::atomic<int> released{0};
    auto release = [&released](Found *found) {
        ++released;
        delete found;
    };
    for (const bool withList : {false, true}) {
        released = 0;
        Found *result = nullptr;
        const PlatformStatus status = LookUpWithin(
            30000,
            [withList](Found **list) {
                if (withList) *list = new Found{1};
                return -2;
            },
            release, CountPin, kNoThread, &result);
        EXPECT_EQ(status.error, PlatformError::NotFound) << withList;
        EXPECT_EQ(status.systemCode, 0u);
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(released, withList ? 1 : 0);
    }
}

// A resolver that does not answer within the bound is given up: the call returns TimedOut, the
// library is pinned before the thread is left alone, and the list the thread finds afterwards is
// freed on that thread, twice in a row.
TEST(BoundedLookupTest, ALookupPastItsBoundIsGivenUpAndFreesWhatItFindsLater) {
    pins = 0;
    for (int round = 1; round <= 2; ++round) {
        std::promise<void> answer;
        std::shared_future<void> answered = answer.get_future().share();
        auto freed = std::make_shared<std::promise<void>>();
        std::future<void> wasFreed = freed->get_future();
        auto release = [freed](Found *found) {
            delete found;
            freed->set_value();
        };
        // The resolver waits for the test, but never longer than 20 s: a lookup that waited for it
        // instead of giving up at the bound returns its answer and fails the test, not the run.
        auto find = [answered, round](Found **list) {
            answered.wait_for(std::chrono::seconds(20));
            *list = new Found{round};
            return 0;
        };
        Found *result = nullptr;
        const PlatformStatus status = LookUpWithin(1, find, release, CountPin, kNoThread, &result);
        EXPECT_EQ(status.error, PlatformError::TimedOut) << round;
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(pins, round);
        answer.set_value();
        EXPECT_EQ(wasFreed.wait_for(std::chrono::seconds(20)), std::future_status::ready) << round;
    }
}

}  // namespace
}  // namespace invoiceprint
