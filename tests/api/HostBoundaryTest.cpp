// Whatever goes wrong inside an operation, the host gets the operation's failure result (0, and
// error 6 for a check) and never an exception: faults are thrown from inside the calls into the
// platform while a real template is loaded and a real file is the printer.
#include <gtest/gtest.h>

#include <string>

#include "api/AllocationFaults.h"
#include "api/InvoicePrintObject.h"
#include "support/RecordingEnv.h"
#include "support/GbkText.h"
#include "support/TestFiles.h"

namespace invoiceprint {
namespace {

using testsupport::Gbk;

class HostBoundary : public ::testing::Test {
protected:
    void SetUp() override {
        printer_ = CInvoicePrint::Create(&env_);
        ASSERT_NE(printer_, nullptr);
        const std::string templatePath = std::string(IP_SOURCE_DIR) + "/examples/invoice-fixed.ini";
        ASSERT_EQ(printer_->ExecuteCommand(InvoicePrintLoadTemplate, reinterpret_cast<intptr_t>(templatePath.c_str()), 0), 1);
        capture_ = (std::filesystem::path(dir_.path()) / "capture.prn").string();
        testsupport::WriteFile(capture_, "");
        device_ = "LPT:" + capture_;
        env_.PaceStreams(true);  // the capture stands in for a printer's port, whose pauses can throw
        printer_->ExecuteCommand(InvoicePrintSetDeviceName, reinterpret_cast<intptr_t>(device_.c_str()), 0);
    }
    void TearDown() override {
        testsupport::FailAllocationsAfter(-1);
        env_.StopThrowing();
        if (printer_ != nullptr) printer_->Release();
    }

    IPrintData *Invoice() {
        IPrintData *d = printer_->CreateInvoiceData();
        d->SetValue(Gbk("机打号码").c_str(), "00012345");
        d->SetValue(Gbk("合计小写").c_str(), "12.50");
        IPrintRow *row = d->NewRow();
        row->SetValue(Gbk("名称").c_str(), Gbk("铅笔").c_str());
        row->SetValue(Gbk("金额").c_str(), "12.50");
        d->AddRow(row);
        return d;
    }

    RecordingEnv env_;
    CInvoicePrint *printer_ = nullptr;
    testsupport::TempDir dir_;
    std::string capture_;
    std::string device_;
};

TEST_F(HostBoundary, AThrowInsideAnOperationIsItsFailureResult) {
    ASSERT_EQ(printer_->ExecuteCommand(InvoicePrintOpenDevice, 0, 0), 1);
    IPrintData *invoice = Invoice();
    IPrintData *summary = printer_->CreateSummaryData();
    struct Case {
        EnvCall call;
        RecordingEnv::Thrown what;
        bool commandsToo;  // the device commands make the call as well (they do not pause)
    };
    const Case cases[] = {
        {EnvCall::StreamWrite, RecordingEnv::Thrown::RuntimeError, true},
        {EnvCall::StreamWrite, RecordingEnv::Thrown::BadAlloc, true},
        {EnvCall::StreamFlush, RecordingEnv::Thrown::BadAlloc, true},
        {EnvCall::Pause, RecordingEnv::Thrown::RuntimeError, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(CallName(c.call));
        env_.ThrowFrom(c.call, c.what);
        int result = -1;
        EXPECT_NO_THROW(result = printer_->PrintInvoice(invoice));
        EXPECT_EQ(result, 0);
        EXPECT_NO_THROW(result = printer_->PrintSummary(summary));
        EXPECT_EQ(result, 0);
        if (c.commandsToo) {
            EXPECT_NO_THROW(result = printer_->ExecuteCommand(InvoicePrintInitializePrinter, 0, 0));
            EXPECT_EQ(result, 0);
            EXPECT_NO_THROW(result = printer_->ExecuteCommand(InvoicePrintFeedLines, 2, 0));
            EXPECT_EQ(result, 0);
        }
        env_.StopThrowing();
    }
    // The operator's message itself failing, and the device's open and the template's read.
    env_.ThrowFrom(EnvCall::OperatorMessage);
    env_.InjectFault(EnvCall::StreamWrite, PlatformError::DeviceGone);
    EXPECT_EQ(printer_->PrintInvoice(invoice), 0);
    env_.InjectFault(EnvCall::StreamWrite, PlatformError::None);
    printer_->ExecuteCommand(InvoicePrintCloseDevice, 0, 0);
    for (EnvCall call : {EnvCall::ProbeDevice, EnvCall::OpenStream}) {
        env_.ThrowFrom(call, RecordingEnv::Thrown::BadAlloc);
        EXPECT_EQ(printer_->ExecuteCommand(InvoicePrintOpenDevice, 0, 0), 0) << CallName(call);
    }
    env_.ThrowFrom(EnvCall::ReadWholeFile);
    const std::string path = std::string(IP_SOURCE_DIR) + "/examples/invoice-fixed.ini";
    EXPECT_EQ(printer_->ExecuteCommand(InvoicePrintLoadTemplate, reinterpret_cast<intptr_t>(path.c_str()), 0), 0);
    env_.StopThrowing();

    // Afterwards the same object prints as ever.
    EXPECT_EQ(printer_->ExecuteCommand(InvoicePrintLoadTemplate, reinterpret_cast<intptr_t>(path.c_str()), 0), 1);
    ASSERT_EQ(printer_->ExecuteCommand(InvoicePrintOpenDevice, 0, 0), 1);
    EXPECT_EQ(printer_->PrintInvoice(invoice), 1);
    EXPECT_NE(testsupport::ReadFile(capture_).find("00012345"), std::string::npos);
    invoice->Release();
    summary->Release();
}

TEST_F(HostBoundary, MemoryRunningOutInACheckIsAGeneralError) {
    if (!testsupport::AllocationFaultsAvailable()) GTEST_SKIP() << "the sanitizers' allocator cannot be made to fail";
    IPrintData *check = printer_->CreateCheckData();
    for (int i = 0; i < 3; ++i) {
        IPrintRow *row = check->NewRow();
        row->SetValue(Gbk("名称").c_str(), Gbk("铅笔").c_str());
        row->SetValue(Gbk("金额").c_str(), "1.00");
        check->AddRow(row);
    }
    check->SetProperty(InvoicePrintSingleInvoiceLimit, 1000000);
    check->SetProperty(InvoicePrintCumulativeLimit, 50000000);
    check->SetProperty(InvoicePrintInvoicesRemaining, 10);
    ASSERT_EQ(printer_->CheckInvoice(check), 1);
    // Every allocation the check makes in turn fails once; each run ends as a general error or,
    // past the last allocation, as a pass, and never with an exception.
    int failures = 0;
    for (long n = 0; n < 200; ++n) {
        testsupport::FailAllocationsAfter(n);
        int result = -1;
        EXPECT_NO_THROW(result = printer_->CheckInvoice(check));
        const bool reached = testsupport::AllocationFailed();
        testsupport::FailAllocationsAfter(-1);
        if (result == 1 && !reached) break;  // the check no longer allocates n times
        EXPECT_EQ(result, 0) << n;
        EXPECT_EQ(printer_->GetErrorCode(), 6) << n;
        ++failures;
    }
    EXPECT_GT(failures, 0);
    check->Release();
}

}  // namespace
}  // namespace invoiceprint
