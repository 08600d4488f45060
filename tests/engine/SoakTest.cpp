// A till prints all day in one process: ten thousand invoice jobs into a file device, the device
// reopened now and then as a host does between shifts, with a summary report among them. The
// process's resident memory and its open descriptors must be the same at the end as after the
// first jobs. The pauses are recorded, not slept, so the soak takes seconds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "data/InvoiceData.h"
#include "data/RecordPacking.h"
#include "data/SummaryData.h"
#include "engine/BillPrinter.h"
#include "support/RecordingEnv.h"
#include "support/JobFixtures.h"
#include "support/ProcessCounters.h"

namespace invoiceprint {
namespace {

constexpr int kJobs = 10000;
constexpr int kJobsPerOpen = 500;
constexpr int kWarmUpJobs = 1000;
constexpr int kJobsPerSummary = 1000;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasureMemory = false;  // the sanitizer's quarantine holds freed memory on purpose
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMeasureMemory = false;
#else
constexpr bool kMeasureMemory = true;
#endif
#else
constexpr bool kMeasureMemory = true;
#endif

using testsupport::CountOpenFds;
using testsupport::ResidentKiB;

std::string ExampleTemplate() { return std::string(IP_SOURCE_DIR) + "/examples/invoice-fixed.ini"; }

// One job's invoice, packed anew each time as PrintInvoice does: the job rewrites the record.
int PrintOneInvoice(CBillPrinter &printer, int job) {
    CInvoiceData data;
    data.InvoiceNo = 10000 + job;
    data.MachineNo = "0000123456789012";
    data.PayeeName = jobfixtures::Gbk("北京市海淀区示例商贸有限公司");
    data.TaxNo = "110108123456789";
    data.IssueDate = "202403150930";
    data.Issuer = jobfixtures::Gbk("张三");
    data.PayerName = jobfixtures::Gbk("个人");
    data.FiscalCode = "12345678901234567890";
    const int items = 1 + job % 6;
    for (int i = 0; i < items; ++i) data.AddItem(jobfixtures::Gbk("签字笔").c_str(), "10", "3.50", "35.00");
    data.TotalFen = 3500 * items;
    InvoiceRecord record;
    PackInvoiceRecord(record, data);
    return printer.PrintInvoice(record, static_cast<uint8_t>(job % 2 == 0 ? 1 : 2));
}

int PrintOneSummary(CBillPrinter &printer) {
    CSummaryData data;
    data.NormalCount = 120;
    data.NormalAmountFen = 1523050;
    data.PeriodStart = "20240301";
    data.PeriodEnd = "20240331";
    data.TaxpayerName = jobfixtures::Gbk("北京市海淀区示例商贸有限公司");
    data.InvoiceCode = "00000000011001000123";
    SummaryRecord record;
    PackSummaryRecord(record, data);
    return printer.PrintSummary(record, 1);
}

TEST(Soak, TenThousandJobsKeepMemoryAndDescriptors) {
    jobfixtures::TempDir dir;
    const std::string device = "LPT:" + dir.Write("till.prn", "");
    RecordingEnv env;
    env.PaceStreams(true);  // trickled as to a printer's port, the pauses recorded
    CBillPrinter printer(&env);
    ASSERT_EQ(printer.LoadTemplate(ExampleTemplate().c_str()), 1);

    long residentStart = 0;
    int fdsStart = 0;
    int failed = 0;
    size_t pauses = 0;
    for (int job = 0; job < kJobs; ++job) {
        if (job == kWarmUpJobs) {
            residentStart = ResidentKiB();
            fdsStart = CountOpenFds();
        }
        if (job % kJobsPerOpen == 0) {
            printer.CloseDevice();
            ASSERT_EQ(printer.OpenDevice(device), 1) << "job " << job;
        }
        if (PrintOneInvoice(printer, job) != 1) ++failed;
        if (job % kJobsPerSummary == kJobsPerSummary - 1 && PrintOneSummary(printer) != 1) ++failed;
        ASSERT_TRUE(env.messages().empty()) << "job " << job << " told the operator something";
        pauses += env.pauses().size();
        env.ClearRecords();  // the recording itself would otherwise grow with every job
    }
    const long residentEnd = ResidentKiB();
    const int fdsEnd = CountOpenFds();
    printer.CloseDevice();

    EXPECT_EQ(failed, 0);
    EXPECT_GT(pauses, static_cast<size_t>(kJobs) * 10) << "the pages were not trickled";
    EXPECT_EQ(fdsEnd, fdsStart);
    std::printf("soak: %d jobs, resident %ld KiB after %d jobs, %ld KiB at the end; %d descriptors at both\n",
                kJobs, residentStart, kWarmUpJobs, residentEnd, fdsEnd);
    // Allocator slack, not growth: a leak of one small block a job would be ten times this.
    if (kMeasureMemory) {
        EXPECT_LE(residentEnd - residentStart, 256);
    }
}

}  // namespace
}  // namespace invoiceprint
