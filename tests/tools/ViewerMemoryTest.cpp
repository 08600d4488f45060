// The viewer on a large capture of garbage, through the built tool: its peak memory stays a small
// multiple of the file instead of growing with every stray byte (50 MB once took 5.3 GB). The
// peak is measured, the time is not.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdint>
#include <string>

#include "ToolTestSupport.h"

namespace invoiceprint {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr long kSanitizerFactor = 6;  // shadow memory, redzones and the quarantine of freed blocks: 672 MB measured
#else
constexpr long kSanitizerFactor = 1;
#endif

TEST(ViewerMemoryTest, AFiftyMegabyteGarbageCaptureIsShownInBoundedMemory) {
    tooltest::TempDir dir;
    std::string garbage(50u << 20, '\0');
    uint64_t state = 0x9E3779B97F4A7C15u;  // xorshift: the same bytes on every run
    for (char &c : garbage) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = static_cast<char>(state >> 56);
    }
    tooltest::WriteFile(dir.File("garbage.prn"), garbage);
    garbage.clear();
    garbage.shrink_to_fit();

    const tooltest::ToolProcess process = tooltest::StartTool(dir.path(), {"view", "garbage.prn"});
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(process.pid, &status, 0, &usage), process.pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "shown, with bytes not understood";
    const long peakKiB = usage.ru_maxrss;
    RecordProperty("peak_kib", std::to_string(peakKiB));
    // The file itself (51200 KiB) and a bounded paper: about 100 MiB measured.
    EXPECT_LT(peakKiB, 200L * 1024 * kSanitizerFactor) << "peak " << peakKiB << " KiB";
    const std::string err = tooltest::ReadFile(dir.File(".stderr"));
    EXPECT_NE(err.find("is not shown: pick forms with --forms N-M"), std::string::npos) << err.substr(0, 2000);
    EXPECT_NE(err.find("further run(s) of unknown bytes are not listed"), std::string::npos) << err.substr(0, 2000);
}

}  // namespace
}  // namespace invoiceprint
