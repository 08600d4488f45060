// The template a command reads once: what is read and refused, its bound on both sides, and the
// file in memory the library is given, which keeps the bytes read whatever becomes of the file.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "host/TemplateFile.h"
#include "tools/ToolTestSupport.h"

namespace invoiceprint {
namespace {

using tooltest::ReadFile;
using tooltest::TempDir;
using tooltest::WriteFile;

TEST(TemplateFileTest, ReadsARegularFileAndRefusesTheRestWithTheirReason) {
    TempDir dir;
    const std::string bytes = std::string("[\xB7\xA2\xC6\xB1]\r\nA=1\r\n", 14) + std::string(1, '\0') + "after";
    WriteFile(dir.path() + "/t.ini", bytes);
    TemplateFile file;
    std::string reason;
    ASSERT_TRUE(ReadTemplateFile(dir.path() + "/t.ini", &file, &reason)) << reason;
    EXPECT_TRUE(file.read);
    EXPECT_EQ(file.bytes, bytes);  // a NUL and what follows it kept: the library decides
    EXPECT_EQ(file.path, dir.path() + "/t.ini");

    ASSERT_EQ(::mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        const char *reason;
    } refused[] = {
        {dir.path() + "/missing.ini", "No such file or directory"},
        {dir.path(), "it is a directory"},
        {dir.path() + "/fifo", "not a regular file"},  // refused without waiting for a writer
    };
    for (const auto &c : refused) {
        reason.clear();
        EXPECT_FALSE(ReadTemplateFile(c.path, &file, &reason)) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
        EXPECT_FALSE(file.read) << c.path;
    }
}

// A file larger than any template is not read into memory (the library is given its path and
// refuses it); one of exactly the bound is read.
TEST(TemplateFileTest, AFileOverTheBoundIsNotRead) {
    TempDir dir;
    const size_t bound = 1 << 20;
    for (const size_t size : {bound, bound + 1}) {
        const std::string path = dir.path() + "/big" + std::to_string(size) + ".ini";
        WriteFile(path, std::string(size, 'x'));
        TemplateFile file;
        std::string reason;
        ASSERT_TRUE(ReadTemplateFile(path, &file, &reason)) << size;
        EXPECT_EQ(file.read, size == bound) << size;
        EXPECT_EQ(file.bytes.size(), size == bound ? bound : 0u) << size;
    }
}

TEST(TemplateFileTest, TheFileInMemoryKeepsTheBytesReadAfterTheFileChanges) {
    TempDir dir;
    const std::string path = dir.path() + "/t.ini";
    WriteFile(path, "[A]\r\nx=1\r\n");
    TemplateFile file;
    std::string reason;
    ASSERT_TRUE(ReadTemplateFile(path, &file, &reason)) << reason;
    MemoryFile memory(file.bytes);
    ASSERT_FALSE(memory.path().empty());
    WriteFile(path, "[B]\r\nsaved again\r\n");
    EXPECT_EQ(ReadFile(memory.path()), "[A]\r\nx=1\r\n");
    EXPECT_EQ(ReadFile(memory.path()), "[A]\r\nx=1\r\n");  // read again from its start
}

}  // namespace
}  // namespace invoiceprint
