// invoice-print on the same rules as every other host: a template that lint rates as an error is
// not printed without --force, paths are checked before a byte is sent, --json always answers
// JSON, a plain print and a summary say what they printed, usage errors name the command, and a
// document may come from standard input. Each case with its exit status and first line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "ToolTestSupport.h"

namespace invoiceprint {
namespace {

using tooltest::ReadFile;
using tooltest::RunTool;
using tooltest::SourcePath;
using tooltest::TempDir;
using Json = nlohmann::ordered_json;

const std::string kFixed = SourcePath("examples/invoice-fixed.ini");
const std::string kInvoice = SourcePath("examples/invoice.json");

class ToolSameRulesTest : public ::testing::Test {
protected:
    tooltest::ToolRun Run(const std::vector<std::string> &args) { return RunTool(dir_.path(), args); }
    // The tool with standard input from file (in the test's folder).
    tooltest::ToolRun RunWithInput(const std::string &file, const std::vector<std::string> &args) {
        std::string command = "exec '" + std::string(IP_TOOL_PATH) + "'";
        for (const std::string &arg : args) command += " '" + arg + "'";
        return RunTool(dir_.path(), {"-c", command + " < '" + file + "'"}, "/bin/sh");
    }
    bool CaptureExists() { return access(dir_.File("out/capture.prn").c_str(), F_OK) == 0; }

    TempDir dir_;
};

// A template whose item details are wider than its line: lint's error, and the print's message
// once the printer is already set up.
std::string WideTemplate() {
    std::string wide = ReadFile(kFixed);
    const std::string from = "\xc9\xcc\xc3\xfb\xb3\xc6\xbf\xed\xb6\xc8 = 16";  // 商名称宽度 = 16
    wide.replace(wide.find(from), from.size(), "\xc9\xcc\xc3\xfb\xb3\xc6\xbf\xed\xb6\xc8 = 30");
    return wide;
}

TEST_F(ToolSameRulesTest, ATemplateLintRatesAsAnErrorIsNotPrintedWithoutForce) {
    dir_.Write("wide.ini", WideTemplate());
    const auto lint = Run({"lint", "wide.ini"});
    ASSERT_EQ(lint.status, 2);
    // "wide.ini:LINE: error: TEXT" of lint's first error is "wide.ini:LINE: TEXT" in the refusal.
    std::string first = lint.out.substr(0, lint.out.find('\n'));
    first.erase(first.find("error: "), 7);
    for (const char *command : {"print", "summary"}) {
        const std::string document = std::string(command) == "print" ? kInvoice : SourcePath("examples/summary.json");
        const auto refused = Run({command, document, "--template", "wide.ini"});
        EXPECT_EQ(refused.status, 2) << command;
        EXPECT_EQ(refused.err, "invoice-print " + std::string(command) + ": the template wide.ini has an error, "
                               "nothing was printed: " + first + " (invoice-print lint wide.ini lists every finding; "
                               "print anyway with --force)\n");
        EXPECT_FALSE(CaptureExists()) << "nothing is sent, not even the printer's set-up";
    }
    const auto forced = Run({"print", kInvoice, "--template", "wide.ini", "--force"});
    EXPECT_EQ(forced.status, 1) << "the library's own verdict: " << forced.err;
    EXPECT_TRUE(CaptureExists());
    // A clean template prints without --force.
    const auto clean = Run({"print", kInvoice, "--template", kFixed});
    EXPECT_EQ(clean.status, 0) << clean.err;
}

TEST_F(ToolSameRulesTest, APreviewThatCannotBeWrittenIsRefusedBeforeAnythingIsSent) {
    ASSERT_EQ(mkdir(dir_.File("folder").c_str(), 0700), 0);
    const struct {
        const char *preview;
        const char *reason;
    } cases[] = {
        {"missing/page.png", "cannot write the preview missing/page.png: there is no folder missing"},
        {"folder", "cannot write the preview folder: it is not a regular file"},
    };
    for (const auto &c : cases) {
        const auto run = Run({"print", kInvoice, "--template", kFixed, "--preview", c.preview});
        EXPECT_EQ(run.status, 2) << c.preview;
        EXPECT_EQ(run.err, "invoice-print print: " + std::string(c.reason) + "\n");
        EXPECT_FALSE(CaptureExists()) << c.preview;
    }
    // The capture is made before anything is sent, and one that cannot be is refused as well.
    const auto capture = Run({"print", kInvoice, "--template", kFixed, "--capture", "folder"});
    EXPECT_EQ(capture.status, 2);
    EXPECT_EQ(capture.err, "invoice-print print: cannot create the capture folder: Is a directory\n");
    const auto written = Run({"print", kInvoice, "--template", kFixed, "--preview", "folder/page.png"});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out.substr(written.out.rfind("preview:")), "preview: folder/page.png\n");
}

TEST_F(ToolSameRulesTest, JsonOfADocumentThatIsNotUtf8IsStillJson) {
    dir_.Write("bad.json", "{\"values\": {\"\xb8\xb6\": \"x\"}}");
    const std::string reason = "bad.json: not valid JSON: parse error at line 1, column 14: syntax error while parsing "
                               "object key - invalid string: ill-formed UTF-8 byte; last read: '\"";
    for (const char *command : {"check", "print", "summary"}) {
        const auto run = Run({command, "bad.json", "--template", kFixed, "--json"});
        EXPECT_EQ(run.status, 2) << command;
        EXPECT_EQ(run.err, "invoice-print " + std::string(command) + ": " + reason + "\xb8'; expected string literal\n");
        ASSERT_TRUE(Json::accept(run.out)) << command << ": " << run.out;
        const Json answer = Json::parse(run.out);
        EXPECT_EQ(answer["status"], 2);
        EXPECT_EQ(answer["error"], reason + "\xEF\xBF\xBD" /* U+FFFD */ "'; expected string literal");
    }
}

TEST_F(ToolSameRulesTest, SummaryAndAPlainPrintSayWhatTheyPrintedAsJson) {
    const auto summary = Run({"summary", SourcePath("examples/summary.json"), "--template", kFixed, "--json"});
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.out, R"({"printed":true,"confirmed":false,"capture":"out/capture.prn","bytes":)" +
                               std::to_string(ReadFile(dir_.File("out/capture.prn")).size()) + "}\n");
    const auto print = Run({"print", kInvoice, "--template", kFixed, "--json"});
    EXPECT_EQ(print.status, 0) << print.err;
    const Json answer = Json::parse(print.out);
    EXPECT_EQ(answer["invoices"].dump(), R"([{"number":"00012345","firstItem":1,"lastItem":3,"total":"136.50","confirmed":false}])");
}

TEST_F(ToolSameRulesTest, UsageErrorsNameTheCommand) {
    const struct {
        std::vector<std::string> args;
        const char *err;
    } cases[] = {
        {{"print", "doc.json"}, "invoice-print print: print needs --template FILE"},
        {{"feed"}, "invoice-print feed: usage: invoice-print feed N (see invoice-print feed --help)"},
        {{"check", "doc.json", "--template", "t.ini", "--device", "COM1"}, "invoice-print check: check does not take --device"},
        {{"feed", "1", "--bogus"}, "invoice-print feed: unknown option --bogus"},
        {{"check", "doc.json", "--template", "t.ini", "--json=yes"}, "invoice-print check: unknown option --json"},
        {{"feed", "1", "--device"}, "invoice-print feed: option --device needs a value"},
        // A negative number is an argument, not an option.
        {{"feed", "-3"}, "invoice-print feed: N must be a whole number from 0 to 255, not \"-3\""},
        {{"summary", "doc.json", "--template", "t.ini", "--split"}, "invoice-print summary: summary does not take --split"},
        // Before the command is known, and for a command that is none, the tool speaks for itself.
        {{"--bogus", "feed", "1"}, "invoice-print: unknown option --bogus"},
        {{"frobnicate"}, "invoice-print: unknown command \"frobnicate\" (see invoice-print --help)"},
    };
    for (const auto &c : cases) {
        const auto run = Run(c.args);
        EXPECT_EQ(run.status, 2) << c.err;
        EXPECT_EQ(run.err, std::string(c.err) + "\n");
    }
}

// "help COMMAND" is made from the table, COMMAND --help by the command's own parser for those
// that read their own options: both say the same, and only what the command takes.
TEST_F(ToolSameRulesTest, HelpCommandSaysWhatTheCommandsHelpSays) {
    for (const char *command : {"design", "view", "serve", "print"}) {
        const auto help = Run({"help", command});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_FALSE(help.out.empty()) << command;
        EXPECT_EQ(help.out, Run({command, "--help"}).out) << command;
        EXPECT_EQ(help.out.find("--library") != std::string::npos, std::string(command) == "print") << command;
    }
}

TEST_F(ToolSameRulesTest, ADocumentIsReadFromStandardInputAsDash) {
    dir_.Write("invoice.json", ReadFile(kInvoice));
    const auto piped = RunWithInput("invoice.json", {"print", "-", "--template", kFixed, "--capture", "piped.prn"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    const auto named = Run({"print", "invoice.json", "--template", kFixed, "--capture", "named.prn"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(ReadFile(dir_.File("piped.prn")), ReadFile(dir_.File("named.prn")));
    EXPECT_FALSE(ReadFile(dir_.File("piped.prn")).empty());

    dir_.Write("check.json", ReadFile(SourcePath("examples/check-split.json")));
    const auto check = RunWithInput("check.json", {"check", "-", "--template", kFixed});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, Run({"check", "check.json", "--template", kFixed}).out);

    dir_.Write("broken.json", "{");
    const auto broken = RunWithInput("broken.json", {"check", "-", "--template", kFixed});
    EXPECT_EQ(broken.status, 2);
    EXPECT_EQ(broken.err.substr(0, broken.err.find(':', 40)), "invoice-print check: standard input: not valid JSON");
}

}  // namespace
}  // namespace invoiceprint
