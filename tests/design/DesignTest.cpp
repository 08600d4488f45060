// The designer's server side without a browser: values edited in place in the template's text,
// the save that keeps a backup, the command line's address rules, the session's answers, the
// front's framing of requests and the leftovers of a killed designer.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/CommandLine.h"
#include "design/DesignCommand.h"
#include "design/DesignFront.h"
#include "design/DesignLeftovers.h"
#include "design/DesignSession.h"
#include "design/TemplateEdit.h"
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

// Each case applies one edit to a fresh copy of the text and compares the whole file, so a stray
// change in any other line fails as surely as a wrong value. Blocks count from 0, and where a
// block holds two sections of one name the first is edited: "列" in block 0 turns 12 into 15 while
// the later "列 = 99" stays.
TEST(TemplateEdit, ChangesOnlyTheEditedValueInPlace) {
    const std::string text = GbkTemplate(kText);
    const std::string original = kText;
    // Builds the expected text by replacing the first occurrence of a snippet, so the snippet has
    // to be long enough to pick its line. "列 = 5\n" works because neither "列 =  12" nor "列 = 99"
    // matches it. A snippet that is not in the text makes std::string::replace throw instead of
    // passing unnoticed.
    const auto replaced = [&](const std::string &from, const std::string &to) {
        std::string utf8 = original;
        utf8.replace(utf8.find(from), from.size(), to);
        return utf8;
    };
    // Each pair is an edit, as block, section, key and value, and the UTF-8 text expected after
    // it. An empty value is an accepted edit: it leaves "列=" in place and does not remove the
    // line.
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
    // The expected text goes through GbkTemplate just as the input did, so the comparison is made
    // on the bytes of the converted file and not on the UTF-8 source.
    for (const auto &[edit, expected] : cases) {
        std::string out, error;
        ASSERT_TRUE(ApplyTemplateEdits(text, {edit}, &out, &error)) << edit.key << ": " << error;
        EXPECT_EQ(out, GbkTemplate(expected)) << "[" << edit.section << "] " << edit.key;
    }
}

// Each refusal is matched by a fragment of its message, so a case that fails for some other reason
// is caught too. Block index 2 is reported as "no block 3" because messages count blocks from 1
// while edits count them from 0.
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
        // Bytes that change what the reader sees: control characters and the block marker.
        {{0, "收款单位", "标题", "a\x1B" "E"}, "control character"},
        {{0, "收款单位", "标题", "a\x0B" "b"}, "control character"},
        {{0, "收款单位", "标题", "a\x0C" "b"}, "control character"},
        {{0, "收款单位", "标题", "a\tb"}, "control character"},
        {{0, "收款单位", "标题", "a\x7F"}, "control character"},
        {{0, "收款单位", "标题", "x+++end"}, "ends a block"},
        {{0, "收款单位", "x+++end", "1"}, "needs a section and a key"},
        {{0, "x+++end", "列", "1"}, "needs a section and a key"},
        {{0, "收\x1B" "款", "列", "1"}, "needs a section and a key"},
        {{0, "收款单位", "列\x0C", "1"}, "needs a section and a key"},
        // Values the reader would not give back as they were sent.
        {{0, "收款单位", "标题", " padded"}, "would not read back"},
        {{0, "收款单位", "标题", "padded "}, "would not read back"},
    };
    for (const auto &[edit, reason] : cases) {
        std::string out = "untouched", error;
        // A good edit goes ahead of the bad one in the same call. The batch must fail as a whole:
        // if the good edit were written out before the bad one is met, out would no longer be
        // "untouched".
        EXPECT_FALSE(ApplyTemplateEdits(text, {{0, "收款单位", "列", "1"}, edit}, &out, &error)) << edit.value;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        EXPECT_EQ(out, "untouched");
    }
}

// Every edit that is accepted reads back as exactly its value, whatever the line held before.
TEST(TemplateEdit, AcceptedEditsReadBackAsTheirValue) {
    const std::string text = GbkTemplate(kText);
    // The values and places are chosen for reading back: a blank inside a value, a value that
    // itself begins with "=", a key the section lacks and a section the block lacks. For "=1" the
    // key is found again only if the line is split at its first "=".
    for (const TemplateEdit &edit : std::vector<TemplateEdit>{{0, "收款单位", "标题", "a b"},
                                                              {0, "收款单位", "列", "=1"},
                                                              {0, "发票号", "新键", "x"},
                                                              {0, "税号", "列", "3"}}) {
        std::string out, error;
        ASSERT_TRUE(ApplyTemplateEdits(text, {edit}, &out, &error)) << edit.key << ": " << error;
        std::string again;
        // Reading back is checked by applying the same edit to its own result. If the new key or
        // section were not recognised, the second pass would insert it again and the texts would
        // differ.
        ASSERT_TRUE(ApplyTemplateEdits(out, {edit}, &again, &error)) << error;
        EXPECT_EQ(again, out) << "a second time changes nothing";
    }
}

TEST(DesignSave, ReplacesTheFileAndKeepsTheOldOneAsBackup) {
    TempDir dir;
    const std::string path = dir.Write("form.ini", "old");
    // The mode is set explicitly so that the check below does not depend on the umask. A save that
    // puts a newly created file in place must carry the mode over, or the template would end up
    // with other permissions than its owner gave it.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::string error;
    ASSERT_EQ(ReplaceFileKeepingBackup(path, "old", "new", &error), SaveResult::Saved) << error;
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(ReadFile(path + ".bak"), "old");
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Two entries are the template and its .bak; directory_iterator leaves out "." and "..", and
    // {} is the end iterator. A temporary file left behind would make it three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "no temporary file is left";

    // A folder that does not exist is a plain failure and not ChangedMeanwhile, so the caller can
    // tell an I/O error from a conflict. The message has to name the path.
    EXPECT_EQ(ReplaceFileKeepingBackup(dir.File("missing/form.ini"), "old", "new", &error), SaveResult::Failed);
    EXPECT_NE(error.find("missing/form.ini"), std::string::npos) << error;
}

// Another program writes the template while the save's new text is being synced: the save is
// refused and that program's text stays, with no backup and no temporary file left.
TEST(DesignSave, AnEditMadeDuringTheSaveIsNeverLost) {
    TempDir dir;
    const std::string path = dir.Write("form.ini", "old");
    std::string error;
    // The two ways differ in what the file system shows: writing in place keeps the inode and
    // changes its content, while a rename puts another inode under the same name. The save has to
    // notice both.
    const std::vector<std::pair<const char *, std::function<void()>>> outsiders = {
        {"written in place", [&] { dir.Write("form.ini", "theirs"); }},
        {"replaced by a rename", [&] {
             dir.Write("other", "theirs");
             std::filesystem::rename(dir.File("other"), path);
         }},
    };
    for (const auto &[how, outsider] : outsiders) {
        // Every round starts again from "old", since the round before left "theirs" in the file
        // and the save would then meet a file that differs from its expected text from the start.
        dir.Write("form.ini", "old");
        // The last argument is a hook that the save calls while it is under way, so the outside
        // write falls between its steps on every run without threads or timing.
        EXPECT_EQ(ReplaceFileKeepingBackup(path, "old", "new", &error, outsider), SaveResult::ChangedMeanwhile) << how;
        EXPECT_EQ(ReadFile(path), "theirs") << how;
        EXPECT_NE(error.find("changed on disk while it was being saved"), std::string::npos) << error;
        // Only form.ini may remain. The rename has used up "other", so this count holds for both
        // ways of writing.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << how;
    }
}

// The front's framing: where a request ends, and what it refuses at once.
TEST(DesignFront, FramesRequestsAndRefusesBadOnesAtOnce) {
    // Small limits keep the cases short: a body of 10 bytes is just allowed and 11 are refused,
    // and a start of 205 bytes without a line end already passes the head limit of 200.
    FrontLimits limits;
    limits.headLimit = 200;
    limits.bodyLimit = 10;
    // The head is left open, without its closing blank line, so that each case can add its own
    // headers and then end it with "\r\n\r\n".
    const std::string head = "POST /api/save HTTP/1.1\r\nHost: h\r\n";
    struct Case {
        const char *what;
        std::string bytes;
        RequestFraming::State state;
        int status;  // Refused: the status; Complete: the request's length, -1 for all the bytes
    };
    // Refusals must come as early as the bytes allow. Content-Length 11 is refused with no body
    // byte sent, and chunks of 4 and 7 as soon as the second size line is read. Only chunk data
    // counts towards the bound: 4 + 6 = 10 is still complete. In the case with a following
    // request, 16 + 9 + 2 = 27 bytes belong to the first one, and the trailing "GET" stays outside
    // its length.
    const std::vector<Case> cases = {
        {"a head still arriving", "GET / HTTP/1.1\r\nHost: h\r\n", RequestFraming::Incomplete, 0},
        {"a head without a body", "GET / HTTP/1.1\r\nHost: h\r\n\r\n", RequestFraming::Complete, -1},
        {"a request and what follows it", "GET / HTTP/1.1\r\nHost: h\r\n\r\nGET", RequestFraming::Complete, 27},
        {"a body still arriving", head + "Content-Length: 4\r\n\r\nab", RequestFraming::Incomplete, 0},
        {"a body at the bound", head + "Content-Length: 10\r\n\r\n0123456789", RequestFraming::Complete, -1},
        {"a body one over the bound", head + "Content-Length: 11\r\n\r\n", RequestFraming::Refused, 413},
        {"a negative length", head + "Content-Length: -1\r\n\r\n", RequestFraming::Refused, 400},
        {"a signed length", head + "Content-Length: +1\r\n\r\n", RequestFraming::Refused, 400},
        {"a length of two numbers", head + "Content-Length: 1 1\r\n\r\n", RequestFraming::Refused, 400},
        {"two lengths that differ", head + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n",
         RequestFraming::Refused, 400},
        {"a huge length", head + "Content-Length: 99999999999999999999\r\n\r\n", RequestFraming::Refused, 400},
        {"two Host headers", head + "host: other\r\n\r\n", RequestFraming::Refused, 400},
        {"a length and chunks", head + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
         RequestFraming::Refused, 400},
        {"another coding", head + "Transfer-Encoding: gzip\r\n\r\n", RequestFraming::Refused, 501},
        {"chunks still arriving", head + "Transfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n",
         RequestFraming::Incomplete, 0},
        {"chunks at the bound", head + "Transfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n6\r\nabcdef\r\n0\r\n\r\n",
         RequestFraming::Complete, -1},
        {"chunks one over the bound", head + "Transfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n7\r\n",
         RequestFraming::Refused, 413},
        {"a chunk size that is no number", head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
         RequestFraming::Refused, 400},
        {"a chunk without its line end", head + "Transfer-Encoding: chunked\r\n\r\n2\r\nabcd",
         RequestFraming::Refused, 400},
        {"a head over the bound", "GET /" + std::string(200, 'a'), RequestFraming::Refused, 431},
        {"a header line without a colon", "GET / HTTP/1.1\r\nHost h\r\n\r\n", RequestFraming::Refused, 400},
    };
    // A client that waits for "100 Continue" is told so once its head is whole.
    EXPECT_TRUE(FrameRequest(head + "Expect: 100-Continue\r\nContent-Length: 4\r\n\r\n", limits).expectsContinue);
    // The same header in a head without its blank line gives no answer yet, because headers that
    // are still to come could make the request one to refuse.
    EXPECT_FALSE(FrameRequest(head + "Expect: 100-Continue\r\nContent-Length: 4", limits).expectsContinue);
    EXPECT_FALSE(FrameRequest(head + "Content-Length: 4\r\n\r\n", limits).expectsContinue);
    for (const Case &c : cases) {
        const RequestFraming framing = FrameRequest(c.bytes, limits);
        EXPECT_EQ(framing.state, c.state) << c.what << ": " << framing.reason;
        // An Incomplete case is compared by its state alone; the 0 in its status column is not
        // looked at.
        if (c.state == RequestFraming::Refused) {
            EXPECT_EQ(framing.status, c.status) << c.what;
        } else if (c.state == RequestFraming::Complete) {
            EXPECT_EQ(framing.length, c.status < 0 ? c.bytes.size() : static_cast<size_t>(c.status)) << c.what;
        }
    }
}

// A killed designer's temporary files and working folder go at the next start; a running one's
// stay, and so does anything else that only looks alike.
TEST(DesignLeftovers, RemovesWhatEndedDesignersLeftAndNothingElse) {
    TempDir dir;
    // The child ends at once, which yields a process id that did exist and has ended. It leaves
    // through _exit so that the exit handlers and output buffers copied from the test program do
    // not run twice. The waitpid below is needed because an ended child keeps its id in use until
    // it is reaped.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string dead = std::to_string(child);
    // The test's own process stands in for a designer that is still running.
    const std::string alive = std::to_string(::getpid());
    const std::string path = dir.Write("form.ini", "x");
    // Only the first name should go. Each of the others differs from it in one point: a process
    // that still runs, another template's name, or a suffix of three characters instead of six.
    for (const std::string &name : {"form.ini.tmp-" + dead + "-abcdef", "form.ini.tmp-" + alive + "-abcdef",
                                    "other.ini.tmp-" + dead + "-abcdef", "form.ini.tmp-" + dead + "-abc"}) {
        dir.Write(name, "x");
    }
    std::filesystem::create_directory(dir.File("tmp"));
    for (const std::string &name : {"invoice-print-design-" + dead + "-abcdef", "invoice-print-design-" + alive + "-abcdef"}) {
        // The inner folder makes the working folder non-empty, so a removal that handles only
        // empty directories would fail here.
        std::filesystem::create_directories(dir.File("tmp/" + name + "/inner"));
    }
    // The link's name fits an ended designer's folder, but it points at the test's own directory.
    // A cleanup that followed it would delete the template and everything beside it.
    std::filesystem::create_directory_symlink(dir.path(), dir.File("tmp/invoice-print-design-" + dead + "-zzzzzz"));
    const std::vector<std::string> removed = CleanDesignLeftovers(path, dir.File("tmp"));
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("form.ini.tmp-" + dead + "-abcdef")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("tmp/invoice-print-design-" + dead + "-abcdef")));
    for (const std::string &kept : {"form.ini.tmp-" + alive + "-abcdef", "other.ini.tmp-" + dead + "-abcdef",
                                    "form.ini.tmp-" + dead + "-abc", "tmp/invoice-print-design-" + alive + "-abcdef",
                                    std::string("form.ini")}) {
        EXPECT_TRUE(std::filesystem::exists(dir.File(kept))) << kept;
    }
    // is_symlink looks at the link itself, whereas exists would follow it and report on its
    // target.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("tmp/invoice-print-design-" + dead + "-zzzzzz")));
}

// An option's value may follow as the next argument or after "=". A loopback address or localhost
// needs no further consent, any other address needs --listen-any, and even then a host name such
// as printer.example is refused because the address must be numeric.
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
        {{"t.ini", "--open=1"}, "--open takes no value"},
        {{"t.ini", "--listen"}, "--listen needs a value"},
    };
    // Options and error start afresh for each case, so nothing parsed from one command line can
    // carry over into the next.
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
    // The brackets only separate an IPv6 address from its port: "[::1]:8080" has to come out as
    // host "::1" and port 8080.
    ASSERT_TRUE(ParseDesignArguments({"t.ini", "--listen", "[::1]:8080"}, &options, &error));
    EXPECT_EQ(options.listenHost, "::1");
    EXPECT_EQ(options.listenPort, 8080);
}

// The tool run to its end, or killed after 20 s: a designer that listens instead of refusing
// would otherwise keep the test waiting for ever.
tooltest::ToolRun RunToolWithin(const std::string &dir, const std::vector<std::string> &args) {
    const tooltest::ToolProcess process = tooltest::StartTool(dir, args);
    for (int waited = 0; waited < 200; ++waited) {
        int status = 0;
        // With WNOHANG waitpid returns 0 while the tool runs and its process id once it has ended.
        // That call also reaps the process, so the result is put together here from the output
        // files and the process must not be waited for again. 200 rounds of 100 ms make the 20 s.
        if (::waitpid(process.pid, &status, WNOHANG) == process.pid) {
            tooltest::ToolRun run;
            // A tool ended by a signal has no exit code; -1 stands for that and cannot be mistaken
            // for a real status, which lies between 0 and 255.
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            run.out = ReadFile(dir + "/.stdout");
            run.err = ReadFile(dir + "/.stderr");
            return run;
        }
        ::usleep(100000);
    }
    ::kill(process.pid, SIGKILL);
    // ADD_FAILURE records the failure and goes on, which lets the function still collect the
    // killed process and return a result; the ASSERT macros cannot be used in a function that
    // returns a value.
    ADD_FAILURE() << "the tool was still running after 20 s: " << args.back();
    return tooltest::FinishTool(process);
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
        const tooltest::ToolRun run = RunToolWithin(dir.path(), args);
        EXPECT_EQ(run.status, kExitUsage) << args.back();
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
        // Standard output must stay empty, because a printed address would mean that the designer
        // had got as far as listening.
        EXPECT_EQ(run.out, "") << "no address is printed";
    }
}

// Holds a copy of the example template in a temporary folder, so that saves never touch the
// example itself. text_ is both what lies on disk and what the session is told it has read; the
// tests create conflicts by changing the file after that.
class DesignSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        text_ = ReadFile(SourcePath("examples/invoice-fixed.ini"));
        path_ = dir_.Write("form.ini", text_);
        std::string error;
        ASSERT_TRUE(ReadHostDocumentFile(SourcePath("examples/invoice.json"), DocumentKind::Invoice, &invoice_, &error));
        ASSERT_TRUE(ReadHostDocumentFile(SourcePath("examples/summary.json"), DocumentKind::Summary, &summary_, &error));
        // The working folder lies beside the template in the same directory, so it counts as an
        // entry wherever a test counts what the directory holds.
        std::filesystem::create_directory(dir_.File("work"));
    }
    // Without an argument the session has no scan, and it then refuses to keep a placement with
    // 409.
    DesignSession Session(ScanPlacement scan = ScanPlacement()) {
        return DesignSession(path_, text_, dir_.File("work"), invoice_, summary_, PngOptions(), scan);
    }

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
        // rfind with position 0 tests for a prefix. "iVBOR" is how the first bytes of the PNG
        // signature look in base64, so this checks that the data is a PNG and not merely labelled
        // as one.
        EXPECT_EQ(reply.body["preview"]["png"].get<std::string>().rfind("data:image/png;base64,iVBOR", 0), 0u) << block;
    }
    const auto edit = [](const std::string &value) {
        return "{\"edits\":[{\"block\":0,\"section\":\"收款单位\",\"key\":\"列\",\"value\":\"" + value + "\"}]}";
    };
    const DesignReply moved = session.Compose(edit("15"));
    ASSERT_EQ(moved.status, 200);
    // The indexes 4 and 0 follow the order of sections and keys in examples/invoice-fixed.ini;
    // reordering that file means adjusting these lines.
    EXPECT_EQ(moved.body["blocks"][0]["sections"][4]["name"], "收款单位");
    EXPECT_EQ(moved.body["blocks"][0]["sections"][4]["keys"][0]["value"], "15");
    // 422 is for a well-formed request whose value the template cannot hold, here because of the
    // ";". 400 is for a request that lacks fields or is not JSON.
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

    // The session still holds the text it was created with, so one extra line on disk is enough to
    // count as a change made elsewhere. The edit sent next is valid in itself, which leaves the
    // conflict as the only reason to refuse.
    dir_.Write("form.ini", text_ + "; edited elsewhere\r\n");
    const DesignReply refused =
        session.Save("{\"edits\":[{\"block\":0,\"section\":\"收款单位\",\"key\":\"列\",\"value\":\"15\"}]}");
    EXPECT_EQ(refused.status, 409);
    EXPECT_NE(refused.body["reason"].get<std::string>().find("changed on disk since the designer read it"),
              std::string::npos) << "seen before anything is written";
    EXPECT_EQ(ReadFile(path_), text_ + "; edited elsewhere\r\n");
    EXPECT_FALSE(std::filesystem::exists(path_ + ".bak"));
}

// Save, edit, save again in one session: the second save is no "changed on disk"; an edit made
// elsewhere during the second is.
TEST_F(DesignSessionTest, SavesTwiceInOneSessionAndRefusesAnEditMadeDuringTheSave) {
    DesignSession session = Session();
    const auto edit = [](const std::string &value) {
        return "{\"edits\":[{\"block\":0,\"section\":\"收款单位\",\"key\":\"列\",\"value\":\"" + value + "\"}]}";
    };
    ASSERT_EQ(session.Save(edit("15")).status, 200);
    const std::string first = ReadFile(path_);
    // After the first save the session has to take its own result as the new base. If it kept
    // comparing with the text it started from, its own write would look like someone else's and
    // this save would give 409.
    const DesignReply second = session.Save(edit("16"));
    ASSERT_EQ(second.status, 200) << second.body.dump();
    EXPECT_TRUE(second.body["changed"].get<bool>());
    // The backup holds the text from just before the latest save, here the one with 15, and no
    // longer the template as the session first read it.
    EXPECT_EQ(ReadFile(path_ + ".bak"), first);

    // The hook puts back the older text with 15 while the file holds 16. The file still matches
    // the session when the save begins, so the conflict can only be found at the replacement,
    // which is why the reason reads differently from that of a change made before the save.
    session.SetBeforeReplace([&] { dir_.Write("form.ini", first); });
    const DesignReply during = session.Save(edit("17"));
    EXPECT_EQ(during.status, 409);
    EXPECT_NE(during.body["reason"].get<std::string>().find("while it was being saved"), std::string::npos);
    EXPECT_EQ(ReadFile(path_), first);
}

// The scan's placement is kept beside the template and read back at the next start.
TEST_F(DesignSessionTest, KeepsTheScansPlacementBesideTheTemplate) {
    EXPECT_EQ(Session().SaveScanPlacement("{\"x\":1,\"y\":2,\"scale\":1}").status, 409) << "no scan";
    ScanPlacement scan;
    scan.png = "\x89PNG";
    scan.path = "/forms/blank.png";
    DesignSession session = Session(scan);
    // The bodies lack the scale, give a zero or negative one, send a number as a string, place the
    // scan absurdly far away, or are broken JSON. None may leave a side file behind, as the check
    // after the loop shows.
    for (const char *body : {"{\"x\":1,\"y\":2}", "{\"x\":1,\"y\":2,\"scale\":0}", "{\"x\":1,\"y\":2,\"scale\":-1}",
                             "{\"x\":\"1\",\"y\":2,\"scale\":1}", "{\"x\":1e9,\"y\":2,\"scale\":1}", "[1"}) {
        EXPECT_EQ(session.SaveScanPlacement(body).status, 400) << body;
    }
    EXPECT_FALSE(std::filesystem::exists(ScanSideFile(path_)));
    const DesignReply kept = session.SaveScanPlacement("{\"x\":-12.5,\"y\":30,\"scale\":1.25}");
    ASSERT_EQ(kept.status, 200) << kept.body.dump();
    EXPECT_EQ(ScanSideFile(path_), path_ + ".design.json");
    ScanPlacement read;
    ASSERT_TRUE(ReadScanSideFile(ScanSideFile(path_), &read));
    // The request carries only x, y and scale; the path of the scan comes from the placement the
    // session was created with.
    EXPECT_EQ(read.path, "/forms/blank.png");
    // Exact comparison is right here, since -12.5, 30 and 1.25 have exact binary forms and must
    // survive the way through the file's text unchanged.
    EXPECT_EQ(read.x, -12.5);
    EXPECT_EQ(read.y, 30);
    EXPECT_EQ(read.scale, 1.25);
    EXPECT_EQ(ReadFile(path_), text_) << "the template itself is untouched";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 3) << "form.ini, work, the side file";
    // The running session has to report the new scale at once, not only after a restart that reads
    // the side file.
    const DesignReply described = session.Compose("{\"edits\":[]}");
    EXPECT_EQ(described.body["scan"]["scale"], 1.25);
    // A side file can be edited by hand, so reading applies the rule on the scale again: zero is
    // refused here as it is in a request, and a missing file gives false as well.
    dir_.Write("bad.json", "{\"form\":\"a.png\",\"x\":1,\"y\":1,\"scale\":0}");
    EXPECT_FALSE(ReadScanSideFile(dir_.File("bad.json"), &read));
    EXPECT_FALSE(ReadScanSideFile(dir_.File("missing.json"), &read));
}

}  // namespace
}  // namespace invoiceprint
