// What the locks promise that the threaded end-to-end tests cannot show by themselves: checks on
// two printers at once keep to their own items, a template load is not held off by readers that
// keep coming, a handler registration returns only once the calls of the handler it replaced are
// over, and a handler that calls back into a printer through the C++ interface is refused instead
// of waiting for its own print.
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

// Two printers check different documents as fast as they can, at the same time: each check fills
// the one shared item table, so without its lock one check would judge the other's items.
IPrintData *CheckDocument(CInvoicePrint &printer, const std::vector<const char *> &amounts) {
    IPrintData *d = printer.CreateCheckData();
    for (const char *amount : amounts) {
        IPrintRow *row = d->NewRow();
        row->SetValue("\xC3\xFB\xB3\xC6" /* 名称 */, "x");
        row->SetValue("\xCA\xFD\xC1\xBF" /* 数量 */, "1");
        row->SetValue("\xB5\xA5\xBC\xDB" /* 单价 */, amount);
        row->SetValue("\xBD\xF0\xB6\xEE" /* 金额 */, amount);
        d->AddRow(row);
    }
    d->SetProperty(InvoicePrintSingleInvoiceLimit, 100000);
    d->SetProperty(InvoicePrintCumulativeLimit, 100000000);
    d->SetProperty(InvoicePrintInvoicesRemaining, 50);
    return d;
}

TEST(ThreadsTest, ChecksOnTwoPrintersAtOnceKeepToTheirOwnItems) {
    const std::string templatePath = std::string(IP_SOURCE_DIR) + "/examples/invoice-fixed.ini";
    CInvoicePrint *passing = CInvoicePrint::Create();
    CInvoicePrint *failing = CInvoicePrint::Create();
    for (CInvoicePrint *p : {passing, failing})
        ASSERT_EQ(p->ExecuteCommand(InvoicePrintLoadTemplate, reinterpret_cast<intptr_t>(templatePath.c_str()), 0), 1);
    IPrintData *small = CheckDocument(*passing, {"10.00", "20.00", "30.00", "40.00", "50.00", "60.00", "70.00"});
    IPrintData *large = CheckDocument(*failing, {"1.00", "5000.00"});
    ASSERT_EQ(passing->CheckInvoice(small), 1);
    ASSERT_EQ(failing->CheckInvoice(large), 0);
    ASSERT_EQ(failing->GetErrorCode(), 4);

    std::atomic<int> wrong{0};
    auto loop = [&](CInvoicePrint *p, IPrintData *d, int expected, int code) {
        for (int i = 0; i < 2000; ++i)
            if (p->CheckInvoice(d) != expected || p->GetErrorCode() != code) ++wrong;
    };
    std::thread a(loop, passing, small, 1, 0);
    std::thread b(loop, failing, large, 0, 4);
    a.join();
    b.join();
    EXPECT_EQ(wrong, 0);
    small->Release();
    large->Release();
    passing->Release();
    failing->Release();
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
