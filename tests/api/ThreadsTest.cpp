// What the locks promise that the threaded end-to-end tests cannot show by themselves: a template
// load is not held off by readers that keep coming, a handler registration returns only once the
// calls of the handler it replaced are over, and a handler that calls back into a printer through
// the C++ interface is refused instead of waiting for its own print.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/InvoicePrintObject.h"
#include "common/ReadWriteLock.h"
#include "platform/HostHandlers.h"

namespace invoiceprint {
namespace {

using namespace std::chrono_literals;

// Waits, bounded, until done() holds.
template <typename Done>
bool WaitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A reader inside, a writer waiting, then another reader: the writer goes first.
TEST(ThreadsTest, WaitingWriterGoesBeforeLaterReaders) {
    CReadWriteLock lock;
    std::mutex orderLock;
    std::vector<std::string> order;
    auto record = [&](const char *who) {
        const std::lock_guard<std::mutex> hold(orderLock);
        order.push_back(who);
    };
    lock.lock_shared();
    std::atomic<bool> writerStarted{false};
    std::thread writer([&] {
        writerStarted = true;
        const std::unique_lock<CReadWriteLock> hold(lock);
        record("writer");
    });
    ASSERT_TRUE(WaitFor([&] { return writerStarted.load(); }));
    std::this_thread::sleep_for(200ms);  // the writer is waiting by now
    std::thread reader([&] {
        const std::shared_lock<CReadWriteLock> hold(lock);
        record("reader");
    });
    std::this_thread::sleep_for(200ms);
    {
        const std::lock_guard<std::mutex> hold(orderLock);
        EXPECT_TRUE(order.empty()) << "nobody gets in while the first reader is inside";
    }
    lock.unlock_shared();
    writer.join();
    reader.join();
    EXPECT_EQ(order, (std::vector<std::string>{"writer", "reader"}));

    // Readers share it with each other.
    const std::shared_lock<CReadWriteLock> first(lock);
    std::thread second([&] { const std::shared_lock<CReadWriteLock> hold(lock); });
    second.join();
}

struct BlockingHandler {
    std::atomic<int> entered{0};
    std::atomic<bool> release{false};
    bool clearsItself = false;
};

void Block(void *userData, const char *, int) {
    auto *h = static_cast<BlockingHandler *>(userData);
    ++h->entered;
    // From inside a handler a registration does not wait, or it would wait for itself.
    if (h->clearsItself) SetOperatorMessageHandler(nullptr, nullptr, HandlerText::Gbk);
    while (!h->release) std::this_thread::sleep_for(1ms);
}

TEST(ThreadsTest, RegistrationReturnsOnceTheReplacedHandlerHasReturned) {
    BlockingHandler handler;
    SetOperatorMessageHandler(Block, &handler, HandlerText::Gbk);
    std::thread printing([] { CallOperatorMessageHandler("message", 1); });
    ASSERT_TRUE(WaitFor([&] { return handler.entered.load() == 1; }));

    std::atomic<bool> cleared{false};
    std::thread clearing([&] {
        SetOperatorMessageHandler(nullptr, nullptr, HandlerText::Gbk);
        cleared = true;
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(cleared) << "the replaced handler is still running on another thread";
    // A call that starts now finds no handler and does not hold the registration up.
    EXPECT_FALSE(CallOperatorMessageHandler("message", 1));
    handler.release = true;
    printing.join();
    clearing.join();
    EXPECT_TRUE(cleared);
    EXPECT_EQ(handler.entered, 1);
}

TEST(ThreadsTest, HandlerThatReplacesItselfDoesNotWaitForItself) {
    BlockingHandler handler;
    handler.clearsItself = true;
    handler.release = true;
    SetOperatorMessageHandler(Block, &handler, HandlerText::Gbk);
    std::thread printing([] { CallOperatorMessageHandler("message", 1); });
    printing.join();  // bounded by the test's time-out if the registration waited
    EXPECT_EQ(handler.entered, 1);
    EXPECT_FALSE(CallOperatorMessageHandler("message", 1));
}

// A print fails (no device is open) and the operator is told; the handler calls back into the same
// printer through the C++ interface. Each call is refused, where it used to wait for the lock
// its own print holds.
struct CallingBack {
    CInvoicePrint *printer = nullptr;
    IPrintData *document = nullptr;
    int calls = 0;
    int results = -1;
    int errorCode = -1;
};

void CallBack(void *userData, const char *, int) {
    auto *c = static_cast<CallingBack *>(userData);
    ++c->calls;
    c->results = c->printer->PrintInvoice(c->document) + c->printer->PrintSummary(c->document) +
                 c->printer->CheckInvoice(c->document) + c->printer->ExecuteCommand(InvoicePrintIsOpen, 0, 0) +
                 c->printer->ExecuteCommand(InvoicePrintFeedLines, 1, 0);
    c->printer->Release();  // refused: its print is under way
    c->errorCode = c->printer->GetErrorCode();  // the error pair has a lock of its own
    c->document->SetValue("k", "v");            // documents may be filled from a handler
}

TEST(ThreadsTest, HandlerCallingBackThroughTheCppInterfaceIsRefused) {
    CallingBack back;
    back.printer = CInvoicePrint::Create();
    ASSERT_NE(back.printer, nullptr);
    const std::string templatePath = std::string(IP_SOURCE_DIR) + "/examples/invoice-fixed.ini";
    ASSERT_EQ(back.printer->ExecuteCommand(InvoicePrintLoadTemplate, reinterpret_cast<intptr_t>(templatePath.c_str()), 0), 1);
    back.document = back.printer->CreateInvoiceData();
    back.document->SetValue("\xBA\xCF\xBC\xC6\xD0\xA1\xD0\xB4" /* 合计小写 */, "1.00");
    SetOperatorMessageHandler(CallBack, &back, HandlerText::Gbk);
    std::thread printing([&] { EXPECT_EQ(back.printer->PrintInvoice(back.document), 0); });
    printing.join();
    SetOperatorMessageHandler(nullptr, nullptr, HandlerText::Gbk);
    EXPECT_EQ(back.calls, 1);
    EXPECT_EQ(back.results, 0);
    EXPECT_EQ(back.errorCode, 0);
    EXPECT_EQ(back.printer->ExecuteCommand(InvoicePrintIsOpen, 0, 0), 0) << "the printer is still there";
    back.document->Release();
    back.printer->Release();
}

}  // namespace
}  // namespace invoiceprint
