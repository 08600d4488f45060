// Loading template files through the engine: the file-size limit, a NUL in the file, the
// template-loaded flag, and that a failed load leaves what the printer is sent.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/BillPrinter.h"
#include "support/RecordingEnv.h"
#include "support/JobFixtures.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {
namespace {

using jobfixtures::TemplateText;

// The properties go in raw ahead of the details heading, so a caller can also open a section of
// its own there, as the zero-row case below does.
std::string ValidTemplate(const std::string &properties = "发票宽度=40\n") {
    return TemplateText("[发票属性]\n" + properties + "[项目明细]\n行=10\n最大打印行数=6\n+++end\n" +
                        "[发票汇总]\n标题=甲\n+++end\n[发票汇总]\n标题=乙\n+++end\n");
}

// The text padded after its last marker, where nothing is read, to exactly size bytes.
std::string PaddedTo(const std::string &text, size_t size) { return text + std::string(size - text.size(), 'x'); }

// Compares the whole shared template byte for byte, so a failed load that altered a setting no
// test names would still show.
bool SameAs(const PrintTemplate &snapshot) { return std::memcmp(&TheTemplate(), &snapshot, sizeof snapshot) == 0; }

// The template is shared through TheTemplate(), while the loaded flag belongs to a printer. Each
// test starts with a new printer, but not necessarily with a fresh template.
class TemplateLoading : public ::testing::Test {
protected:
    std::string File(const std::string &name, const std::string &bytes) { return dir_.Write(name, bytes); }

    jobfixtures::TempDir dir_;
    // Declared before printer_, which is given its address: members are built in this order and
    // destroyed in reverse.
    RecordingEnv env_;
    CBillPrinter printer_{&env_};
};

TEST_F(TemplateLoading, FileSizeLimitKeepsAnEarlierTemplate) {
    EXPECT_EQ(printer_.IsTemplateLoaded(), 0);
    // 10239 bytes is the largest size accepted; one byte more is refused below.
    ASSERT_EQ(printer_.LoadTemplate(File("largest.ini", PaddedTo(ValidTemplate("发票宽度=41\n"), 10239)).c_str()), 1);
    EXPECT_EQ(printer_.IsTemplateLoaded(), 1);
    EXPECT_EQ(TheTemplate().invoice.lineWidth, 41);
    auto loaded = std::make_unique<PrintTemplate>(TheTemplate());

    // Width 42 differs from the loaded 41, so any setting taken from the refused file would break
    // the comparison.
    EXPECT_EQ(printer_.LoadTemplate(File("toolarge.ini", PaddedTo(ValidTemplate("发票宽度=42\n"), 10240)).c_str()), 0);
    EXPECT_EQ(printer_.IsTemplateLoaded(), 1);
    EXPECT_TRUE(SameAs(*loaded));

    // A file that cannot be opened acts like one that is too large: the load returns 0 and the
    // flag stays 1, unlike after a parse failure.
    EXPECT_EQ(printer_.LoadTemplate(dir_.File("missing.ini").c_str()), 0);
    EXPECT_EQ(printer_.IsTemplateLoaded(), 1);
    EXPECT_TRUE(SameAs(*loaded));
}

TEST_F(TemplateLoading, UnparsableFileClearsTheFlagButKeepsTheSettings) {
    ASSERT_EQ(printer_.LoadTemplate(File("good.ini", ValidTemplate("发票宽度=43\n")).c_str()), 1);
    auto loaded = std::make_unique<PrintTemplate>(TheTemplate());

    // An empty file, one with only the invoice block, and one whose details allow zero rows.
    for (const std::string &bad : {std::string(), TemplateText("[发票属性]\n发票宽度=44\n+++end\n"),
                                   ValidTemplate("发票宽度=44\n[项目明细]\n最大打印行数=0\n")}) {
        // Loading the good file again sets the flag back to 1, so each bad file must clear it by
        // itself.
        ASSERT_EQ(printer_.LoadTemplate(File("good.ini", ValidTemplate("发票宽度=43\n")).c_str()), 1);
        EXPECT_EQ(printer_.LoadTemplate(File("bad.ini", bad).c_str()), 0);
        EXPECT_EQ(printer_.IsTemplateLoaded(), 0);
        // The width is still 43, not the 44 that the bad texts carry.
        EXPECT_TRUE(SameAs(*loaded));
    }
    // An unreadable file after that leaves the flag cleared.
    EXPECT_EQ(printer_.LoadTemplate(dir_.File("missing.ini").c_str()), 0);
    EXPECT_EQ(printer_.IsTemplateLoaded(), 0);
}

TEST_F(TemplateLoading, NulInTheFileEndsTheText) {
    EXPECT_EQ(printer_.LoadTemplate(File("tail.ini", ValidTemplate() + std::string(1, '\0') + "junk").c_str()), 1);
    std::string cut = ValidTemplate();
    cut[cut.find("+++end")] = '\0';  // the text now ends inside the first block
    EXPECT_EQ(printer_.LoadTemplate(File("cut.ini", cut).c_str()), 0);
    EXPECT_EQ(printer_.IsTemplateLoaded(), 0);
}

TEST_F(TemplateLoading, FlagBelongsToEachEngine) {
    ASSERT_EQ(printer_.LoadTemplate(File("good.ini", ValidTemplate()).c_str()), 1);
    // The second printer starts at 0 although the first has already filled the shared template.
    CBillPrinter other(&env_);
    EXPECT_EQ(other.IsTemplateLoaded(), 0);
}

TEST_F(TemplateLoading, FailedLoadLeavesWhatInitializationSends) {
    ASSERT_EQ(printer_.LoadTemplate(File("good.ini", ValidTemplate("黑标模式=1\n打印头黑标偏移量L=24\n"
                                                                   "撕纸线黑标偏移量L=120\n")).c_str()),
              1);
    std::string capture = File("capture.prn", "");
    ASSERT_EQ(printer_.OpenDevice("LPT:" + capture), 1);
    ASSERT_EQ(printer_.InitializePrinter(), 1);
    const std::string before = jobfixtures::ReadFile(capture);
    // This length is where the second initialization's bytes begin in the capture.
    ASSERT_EQ(before.size(), 36u);

    // A good invoice block with other printer settings, then a block that cannot be read.
    std::string failing = TemplateText("[发票属性]\n黑标模式=0\n打印头黑标偏移量L=99\n[项目明细]\n最大打印行数=6\n"
                                       "+++end\n[发票汇总]\n+++end\n") + "\t+++end";
    EXPECT_EQ(printer_.LoadTemplate(File("bad.ini", failing).c_str()), 0);
    ASSERT_EQ(printer_.InitializePrinter(), 1);
    // The capture grows by appending, so what follows byte 36 was sent after the failed load. It
    // must match the first run, with mark mode 1 and offset 24 rather than 0 and 99.
    EXPECT_EQ(jobfixtures::Hex(jobfixtures::ReadFile(capture).substr(36)), jobfixtures::Hex(before));
}

}  // namespace
}  // namespace invoiceprint
