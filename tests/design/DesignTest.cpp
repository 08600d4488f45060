// The designer's server side without a browser: values edited in place in the template's text,
// the save that keeps a backup, the command line's address rules, and the session's answers.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommandLine.h"
#include "DesignCommand.h"
#include "DesignSession.h"
#include "TemplateEdit.h"
#include "tools/ToolTestSupport.h"

namespace invoiceprint {
namespace {

using tooltest::GbkTemplate;
using tooltest::ReadFile;
using tooltest::SourcePath;
using tooltest::TempDir;

// Two blocks' worth of the traps: a comment after a value, TABs and blanks, "行数" before "行",
// a second section of the same name, a section of the same name in the next block.
const char kText[] =
    "; 模板\n"
    "[收款单位]\n"
    "列 =  12 ; 起始列\n"
    "行数 = 2\n"
    "行\t= 4\n"
    "[收款单位]\n"
    "列 = 99\n"
    "[发票号]\n"
    "列=38\n"
    "+++end\n"
    "[收款单位]\n"
    "列 = 5\n";

TEST(TemplateEdit, ChangesOnlyTheEditedValueInPlace) {
    const std::string text = GbkTemplate(kText);
    const std::string original = kText;
    const auto replaced = [&](const std::string &from, const std::string &to) {
        std::string utf8 = original;
        utf8.replace(utf8.find(from), from.size(), to);
        return utf8;
    };
    const std::vector<std::pair<TemplateEdit, std::string>> cases = {
        // The comment and the blanks around the value stay.
        {{0, "收款单位", "列", "15"}, replaced("列 =  12 ; 起始列", "列 =  15 ; 起始列")},
        // "行" is its own line, not the "行数" line that a search by containment would find first.
        {{0, "收款单位", "行", "5"}, replaced("行\t= 4", "行\t= 5")},
        {{0, "发票号", "列", ""}, replaced("列=38", "列=")},
        // The next block's section of the same name.
        {{1, "收款单位", "列", "6"}, replaced("列 = 5\n", "列 = 6\n")},
        // A key the section lacks goes after its last key line, with the file's line end.
        {{0, "发票号", "宽度", "8"}, replaced("列=38\n", "列=38\n宽度 = 8\n")},
        {{1, "收款单位", "宽度", "8"}, original + "宽度 = 8\n"},
        // A section the block lacks goes right before its end marker.
        {{0, "税号", "列", "3"}, replaced("列=38\n+++end", "列=38\n[税号]\n列 = 3\n+++end")},
    };
    for (const auto &[edit, expected] : cases) {
        std::string out, error;
        ASSERT_TRUE(ApplyTemplateEdits(text, {edit}, &out, &error)) << edit.key << ": " << error;
        EXPECT_EQ(out, GbkTemplate(expected)) << "[" << edit.section << "] " << edit.key;
    }
}

TEST(TemplateEdit, RefusesWhatTheFileCannotHoldAndLeavesTheOutputAlone) {
    const std::string text = GbkTemplate(kText);
    const std::vector<std::pair<TemplateEdit, std::string>> cases = {
        // The second block has no end marker to put a section before.
        {{1, "付款单位", "列", "1"}, "ends with \"+++end\""},
        {{2, "收款单位", "列", "1"}, "no block 3"},
        {{0, "收款单位", "", "1"}, "needs a section and a key"},
        {{0, "收款单位", "a = b", "1"}, "needs a section and a key"},
        {{0, "x]\r\n[y", "列", "1"}, "needs a section and a key"},
        {{0, "收款单位", "标题", "a;b"}, "cannot hold"},
        {{0, "收款单位", "标题", "[x"}, "cannot hold"},
        {{0, "收款单位", "标题", "a\r\nb = 1"}, "cannot hold"},
        {{0, "收款单位", "标题", "\xF0\x9F\x98\x80"}, "GBK"},
        {{0, "收款单位", "标题", std::string(201, 'x')}, "at most 200 bytes"},
    };
    for (const auto &[edit, reason] : cases) {
        std::string out = "untouched", error;
        EXPECT_FALSE(ApplyTemplateEdits(text, {{0, "收款单位", "列", "1"}, edit}, &out, &error)) << edit.value;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        EXPECT_EQ(out, "untouched");
    }
}

TEST(DesignSave, ReplacesTheFileAndKeepsTheOldOneAsBackup) {
    TempDir dir;
    const std::string path = dir.Write("form.ini", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(ReplaceFileKeepingBackup(path, "old", "new", &error)) << error;
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(ReadFile(path + ".bak"), "old");
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "no temporary file is left";

    EXPECT_FALSE(ReplaceFileKeepingBackup(dir.File("missing/form.ini"), "old", "new", &error));
    EXPECT_NE(error.find("missing/form.ini"), std::string::npos) << error;
}

TEST(DesignArguments, AcceptLoopbackAndRefuseOtherAddressesUnlessAsked) {
    struct Case {
        std::vector<std::string> args;
        const char *error;  // null: accepted
    };
    const std::vector<Case> cases = {
        {{"t.ini"}, nullptr},
        {{"t.ini", "--listen", "127.0.0.1:8080"}, nullptr},
        {{"t.ini", "--listen=localhost:0"}, nullptr},
        {{"t.ini", "--listen", "[::1]:8080"}, nullptr},
        {{"t.ini", "--listen", "0.0.0.0:8080"}, "add --listen-any"},
        {{"t.ini", "--listen", "192.168.1.5:8080", "--listen-any"}, nullptr},
        {{"t.ini", "--listen", "printer.example:8080", "--listen-any"}, "numeric address"},
        {{"t.ini", "--listen", "127.0.0.1:65536"}, "port from 0 to 65535"},
        {{"t.ini", "--listen", "127.0.0.1"}, "HOST:PORT"},
        {{"t.ini", "--form-scale", "0"}, "positive number"},
        {{"t.ini", "--form-offset", "3"}, "X,Y"},
        {{"t.ini", "u.ini"}, "one template only"},
        {{"--open"}, "usage"},
        {{"t.ini", "--bogus"}, "unknown option --bogus"},
    };
    for (const Case &c : cases) {
        DesignOptions options;
        std::string error;
        const bool ok = ParseDesignArguments(c.args, &options, &error);
        EXPECT_EQ(ok, c.error == nullptr) << c.args.back() << ": " << error;
        if (c.error != nullptr) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    DesignOptions options;
    std::string error;
    ASSERT_TRUE(ParseDesignArguments({"t.ini", "--listen", "[::1]:8080"}, &options, &error));
    EXPECT_EQ(options.listenHost, "::1");
    EXPECT_EQ(options.listenPort, 8080);
}

// Whatever the designer cannot use stops it before it listens, with the reason and status 2.
TEST(DesignCommand, RefusesFilesItCannotUseBeforeListening) {
    TempDir dir;
    const std::string form = dir.Write("form.ini", ReadFile(SourcePath("examples/invoice-fixed.ini")));
    dir.Write("not-a.png", "GIF89a");
    dir.Write("bad.json", "{\"values\": [");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"design", dir.File("missing.ini")}, "cannot read " + dir.File("missing.ini")},
        {{"design", dir.path()}, "not a regular file"},
        {{"design", form, "--document", dir.File("bad.json")}, "bad.json"},
        {{"design", form, "--form", dir.File("not-a.png")}, "not-a.png"},
        {{"design", form, "--listen", "0.0.0.0:0"}, "--listen-any"},
    };
    for (const auto &[args, reason] : cases) {
        const tooltest::ToolRun run = tooltest::RunTool(dir.path(), args);
        EXPECT_EQ(run.status, kExitUsage) << args.back();
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << "no address is printed";
    }
}

class DesignSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        text_ = ReadFile(SourcePath("examples/invoice-fixed.ini"));
        path_ = dir_.Write("form.ini", text_);
        std::string error;
        ASSERT_TRUE(ReadHostDocumentFile(SourcePath("examples/invoice.json"), DocumentKind::Invoice, &invoice_, &error));
        ASSERT_TRUE(ReadHostDocumentFile(SourcePath("examples/summary.json"), DocumentKind::Summary, &summary_, &error));
        std::filesystem::create_directory(dir_.File("work"));
    }
    DesignSession Session() { return DesignSession(path_, text_, dir_.File("work"), invoice_, summary_, PngOptions()); }

    TempDir dir_;
    std::string text_, path_;
    HostDocument invoice_, summary_;
};

TEST_F(DesignSessionTest, ComposesEveryBlockAndRefusesBadEdits) {
    DesignSession session = Session();
    for (int block = 0; block < 3; ++block) {
        const DesignReply reply = session.Compose("{\"block\":" + std::to_string(block) + ",\"edits\":[]}");
        ASSERT_EQ(reply.status, 200) << block;
        EXPECT_TRUE(reply.body["preview"]["loads"].get<bool>());
        EXPECT_EQ(reply.body["preview"]["png"].get<std::string>().rfind("data:image/png;base64,iVBOR", 0), 0u) << block;
    }
    const auto edit = [](const std::string &value) {
        return "{\"edits\":[{\"block\":0,\"section\":\"收款单位\",\"key\":\"列\",\"value\":\"" + value + "\"}]}";
    };
    const DesignReply moved = session.Compose(edit("15"));
    ASSERT_EQ(moved.status, 200);
    EXPECT_EQ(moved.body["blocks"][0]["sections"][4]["name"], "收款单位");
    EXPECT_EQ(moved.body["blocks"][0]["sections"][4]["keys"][0]["value"], "15");
    EXPECT_EQ(session.Compose(edit("1;2")).status, 422);
    EXPECT_EQ(session.Compose("{\"edits\":[{\"block\":0}]}").status, 400);
    EXPECT_EQ(session.Compose("[1,").status, 400);
}

TEST_F(DesignSessionTest, SavesNothingOverAFileChangedMeanwhileAndNothingWhenNothingChanged) {
    DesignSession session = Session();
    const DesignReply unchanged = session.Save("{\"edits\":[]}");
    EXPECT_EQ(unchanged.status, 200);
    EXPECT_FALSE(unchanged.body["changed"].get<bool>());
    EXPECT_FALSE(std::filesystem::exists(path_ + ".bak"));

    dir_.Write("form.ini", text_ + "; edited elsewhere\r\n");
    const DesignReply refused =
        session.Save("{\"edits\":[{\"block\":0,\"section\":\"收款单位\",\"key\":\"列\",\"value\":\"15\"}]}");
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(ReadFile(path_), text_ + "; edited elsewhere\r\n");
    EXPECT_FALSE(std::filesystem::exists(path_ + ".bak"));
}

}  // namespace
}  // namespace invoiceprint
