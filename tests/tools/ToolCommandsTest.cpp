// invoice-print as a user runs it: every subcommand through the real libinvoiceprint.so, with
// its output, its capture bytes and its errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "support/JobFixtures.h"
#include "support/PseudoTerminal.h"

namespace invoiceprint {
namespace {

using jobfixtures::Hex;
using tooltest::ReadFile;
using tooltest::RunTool;
using tooltest::SourcePath;
using tooltest::TempDir;
using tooltest::WriteFile;

// Runs the command-line tool as a child process and compares its exit status, its two output
// streams and the files it leaves with fixed expectations. Each test has a temporary directory of
// its own: the test writes documents and templates there, runs the tool against them by relative
// name, then reads back what was written. A print or feed without a named device goes to
// out/capture.prn, which is compared as bytes or passed to the view command to get its text back.
// The exit status carries the meaning: 0 for success, 1 for an operation that failed or a check
// that did not pass, 2 for refused input, 3 for a library that does not load; lint uses 1 for
// warnings and 2 for errors.
const std::string kFixed = SourcePath("examples/invoice-fixed.ini");

using tooltest::Contains;

// googletest builds a new fixture for each test, so files and captures of one test are not seen by
// another. Within one test the directory is shared by all runs, so a later run sees what an
// earlier one left.
class ToolCommandsTest : public ::testing::Test {
protected:
    // The tool is started with the temporary directory as its place of work, which is why tests
    // name their files without a path, while files from the source tree go through SourcePath.
    tooltest::ToolRun Run(const std::vector<std::string> &args) { return RunTool(dir_.path(), args); }
    // Reads the default capture as the last run left it. The tests count on a run replacing the
    // file instead of adding to it, so call this after the run in question and before the next.
    std::string Capture() const { return ReadFile(dir_.File("out/capture.prn")); }
    TempDir dir_;
};

TEST_F(ToolCommandsTest, PrintsTheExampleInvoiceToTheDefaultCaptureAndPreviewsIt) {
    const auto run = Run({"print", SourcePath("examples/invoice.json"), "--template", kFixed, "--preview", "page.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "printed: invoice")) << run.out;
    EXPECT_TRUE(Contains(run.out, "capture: out/capture.prn")) << run.out;
    EXPECT_TRUE(run.err.empty()) << run.err;
    // The eight bytes are the PNG signature, enough to show that an image was written without
    // fixing its pixels.
    EXPECT_EQ(ReadFile(dir_.File("page.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");

    // The capture holds printer bytes, so the text is looked for in what view makes of them; the
    // expected strings here are UTF-8.
    const auto view = Run({"view", "out/capture.prn"});
    EXPECT_EQ(view.status, 0) << view.err;
    for (const char *text : {"00012345", "北京市海淀区示例商贸有限公司", "A4复印纸", "￥136.50", "壹佰叁拾陆元伍角",
                             "1234 5678 9012 3456 7890"}) {
        EXPECT_TRUE(Contains(view.out, text)) << text << "\n" << view.out;
    }
}

TEST_F(ToolCommandsTest, PrintsBothKindsOfSummary) {
    // hasCode is tested in both directions: 00012125 must show in the first summary and must be
    // absent from the second.
    const struct {
        const char *document;
        const char *title;
        bool hasCode;
    } cases[] = {{"examples/summary.json", "发票使用汇总表", true}, {"examples/summary-period.json", "开票时段汇总表", false}};
    for (const auto &c : cases) {
        const auto run = Run({"summary", SourcePath(c.document), "--template", kFixed});
        // Stops the test on a failure, as the view below would otherwise show the capture left by
        // the case before.
        ASSERT_EQ(run.status, 0) << c.document << ": " << run.err;
        const auto view = Run({"view", "out/capture.prn"});
        EXPECT_TRUE(Contains(view.out, c.title)) << view.out;
        EXPECT_EQ(Contains(view.out, "00012125"), c.hasCode) << view.out;
    }
}

TEST_F(ToolCommandsTest, CheckReportsTheInvoiceBreaksWithoutAPrinter) {
    const auto split = Run({"check", SourcePath("examples/check-split.json"), "--template", kFixed});
    ASSERT_EQ(split.status, 0) << split.err;
    // Ten items break after the sixth, so the first invoice takes 1-6 and the second the remaining
    // four, 7-10. The whole output is compared, so a change of wording or an extra line fails
    // here.
    EXPECT_EQ(split.out,
              "check: passed\nerror code: 0\nitems: 10\ninvoices: 2\ninvoice 1: items 1-6\ninvoice 2: items 7-10\n");
    // This must stay in a test that prints nothing to the default capture, since such a run would
    // make the folder out and the assertion would fail.
    EXPECT_NE(access(dir_.File("out").c_str(), F_OK), 0) << "the check must not touch a device";

    // The limits count hundredths: 2000.00 is 200000 and exceeds the limit of 100000 for one
    // invoice, while the cumulative limit of 10000000 is not reached.
    WriteFile(dir_.File("over.json"),
              R"({"rows": [{"名称": "笔", "金额": "2000.00"}],
                  "properties": {"SingleInvoiceLimit": 100000, "CumulativeLimit": 10000000, "InvoicesRemaining": 5}})");
    const auto over = Run({"check", "over.json", "--template", kFixed});
    // A check that ran and did not pass gives 1 with its findings on standard output; a document
    // refused before the check gives 2, as with the 101 rows below.
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.out, "check: failed\nerror code: 4\nmessage: 单件商品的小计超出单张发票限额\n");

    // The refund wording of error 5 follows the document's IsRefund property.
    WriteFile(dir_.File("refund.json"),
              R"({"rows": [{"名称": "笔", "金额": "20.00"}],
                  "properties": {"IsRefund": 1, "SingleInvoiceLimit": 100000, "CumulativeLimit": 1000,
                                 "CumulativeIssued": 0, "InvoicesRemaining": 5}})");
    // 20.00 is 2000 in hundredths: below the single limit of 100000, so error 4 does not come
    // first, but above the cumulative limit of 1000 with nothing issued yet.
    const auto refund = Run({"check", "refund.json", "--template", kFixed});
    EXPECT_EQ(refund.status, 1);
    EXPECT_TRUE(Contains(refund.out, "error code: 5\nmessage: 商品条目合计金额超出退票累计限额")) << refund.out;

    // 100 items of 1.00 pass; a 101st of 99999.00, which alone fails with error 4, makes the list
    // longer than the library holds: refused as a whole, never passed with the last item unchecked
    // (by the document rules, before the check; the library's own check says error 3).
    std::string rows;
    // The comma goes before each row except the first, which keeps the joined list valid JSON.
    for (int i = 0; i < 100; ++i) rows += std::string(i ? "," : "") + R"({"名称": "纸", "金额": "1.00"})";
    const std::string limits =
        R"("properties": {"SingleInvoiceLimit": 100000, "CumulativeLimit": 100000000, "InvoicesRemaining": 100})";
    WriteFile(dir_.File("100.json"), "{\"rows\": [" + rows + "], " + limits + "}");
    WriteFile(dir_.File("101.json"), "{\"rows\": [" + rows + R"(, {"名称": "贵重品", "金额": "99999.00"}], )" + limits + "}");
    const auto hundred = Run({"check", "100.json", "--template", kFixed});
    EXPECT_EQ(hundred.status, 0) << hundred.err;
    // At six items an invoice, 100 items fill 16 invoices with 96 and leave 4 for a seventeenth.
    EXPECT_TRUE(Contains(hundred.out, "check: passed\nerror code: 0\nitems: 100\ninvoices: 17\n")) << hundred.out;
    const auto over100 = Run({"check", "101.json", "--template", kFixed});
    EXPECT_EQ(over100.status, 2);
    // Nothing on standard output: a partial verdict could be taken for a check that passed.
    EXPECT_EQ(over100.out, "");
    EXPECT_EQ(over100.err, "invoice-print check: 101.json: the document has 101 rows; the records hold 100 items and the "
                           "rest would be dropped\n");
}

TEST_F(ToolCommandsTest, DeviceCommandsSendTheirBytes) {
    // The tear-offset byte is the sum of the two distances, 120 + 48 = 168, or 0xA8. The test-line
    // bytes are written as two literals because the A and B after \x01 are hexadecimal digits and
    // would be read as part of that escape.
    const struct {
        std::vector<std::string> args;
        // Made from a plain literal, which ends at its first zero byte; a command with a zero in
        // its bytes would need a string built with a length.
        std::string bytes;  // the whole capture, or a part of it when part
        bool part;
    } cases[] = {
        {{"feed", "3"}, "\x1b\x64\x03", false},
        {{"reverse-feed", "2"}, "\x1b\x65\x02", false},
        // The example's tear-line offset is 120; the reverse feed goes 48 units further.
        {{"tear-offset", "--template", kFixed}, "\x1b\x4b\xa8", false},
        {{"init", "--template", kFixed}, "\x1b\x40\x1b\x4e\x08\x01", true},
        {{"test-line", "AB", "--count", "2"}, "AB\x1b\x64\x01" "AB\x1b\x64\x01", true},
    };
    for (const auto &c : cases) {
        const auto run = Run(c.args);
        EXPECT_EQ(run.status, 0) << c.args[0] << ": " << run.err;
        // Read anew for each case. The exact comparisons hold only because each command starts the
        // capture afresh: reverse-feed must not find the bytes of feed before its own.
        const std::string capture = Capture();
        if (c.part) {
            EXPECT_TRUE(Contains(capture, c.bytes)) << c.args[0] << ": " << Hex(capture);
        } else {
            // Both sides go through Hex so that a failure prints readable digits instead of
            // control bytes.
            EXPECT_EQ(Hex(capture), Hex(c.bytes)) << c.args[0];
        }
    }
}

TEST_F(ToolCommandsTest, WritesToTheNamedDeviceOrCapture) {
    // The file is there before the run, as a device is before a host prints to it.
    WriteFile(dir_.File("printer.prn"), "");
    const auto device = Run({"feed", "1", "--device", "LPT:printer.prn"});
    EXPECT_EQ(device.status, 0) << device.err;
    EXPECT_EQ(Hex(ReadFile(dir_.File("printer.prn"))), Hex("\x1b\x64\x01"));
    // With a device named, the default capture must not be made as well.
    EXPECT_NE(access(dir_.File("out").c_str(), F_OK), 0);

    const auto capture = Run({"feed", "2", "--capture", "mine.prn"});
    EXPECT_EQ(capture.status, 0) << capture.err;
    EXPECT_EQ(Hex(ReadFile(dir_.File("mine.prn"))), Hex("\x1b\x64\x02"));
    // Missing folders of a capture are made, as they are for the default one.
    const auto nested = Run({"feed", "3", "--capture", "a/b/mine.prn"});
    EXPECT_EQ(nested.status, 0) << nested.err;
    EXPECT_EQ(Hex(ReadFile(dir_.File("a/b/mine.prn"))), Hex("\x1b\x64\x03"));
}

TEST_F(ToolCommandsTest, DrivesAPrinterOnASerialLine) {
    // Declared before the runs and kept to the end of the test, so that probe and feed both find
    // the same line open.
    testsupport::PseudoTerminal line;
    const auto probe = Run({"probe", "--device", line.deviceName()});
    EXPECT_EQ(probe.status, 0) << probe.err;
    EXPECT_EQ(probe.out, "device opens: yes\ndevice: " + line.deviceName() + "\n");
    // The bytes themselves are not read here: the port discards what the line has not taken when
    // it closes, and a pseudo-terminal's reader can lose that race. The end-to-end tests watch
    // the bytes on a line that stays open.
    const auto feed = Run({"feed", "2", "--device", line.deviceName()});
    EXPECT_EQ(feed.status, 0) << feed.err;
    EXPECT_EQ(feed.out, "sent: feed\ndevice: " + line.deviceName() + "\n");
    EXPECT_NE(access(dir_.File("out").c_str(), F_OK), 0);
}

TEST_F(ToolCommandsTest, InputErrorsExitWithTwoAndOneLineReason) {
    WriteFile(dir_.File("bad.json"), "{\n  \"values\": {\n    \"开票人\": \"张三\",\n  }\n}\n");
    // Used twice: as a document whose amount is a JSON number with a fraction, and as the parent
    // in float.json/x.prn, where a plain file in place of a folder gives "Not a directory".
    WriteFile(dir_.File("float.json"), R"({"values": {"合计小写": 12.5}})");
    // One letter short of CopyMode, the property the JSON test sets; an unknown name must be
    // refused and not passed over.
    WriteFile(dir_.File("property.json"), R"({"properties": {"CopyMod": 1}})");
    WriteFile(dir_.File("emoji.json"), "{\"values\": {\"开票人\": \"\xf0\x9f\x98\x80\"}}");
    const std::string invoice = SourcePath("examples/invoice.json");
    // Each reason is only a part of the message, so the text around it may change. The count 256
    // is one more than the single byte of the feed command can hold.
    const struct {
        std::vector<std::string> args;
        const char *reason;
    } cases[] = {
        {{"print", invoice, "--template", "missing.ini"}, "cannot read the template missing.ini: No such file or directory"},
        {{"print", "bad.json", "--template", kFixed}, "bad.json: not valid JSON: parse error at line 4, column 3"},
        {{"print", "float.json", "--template", kFixed}, "write amounts and numbers with a fraction as text"},
        {{"print", "property.json", "--template", kFixed}, "property \"CopyMod\": no such property"},
        {{"print", "emoji.json", "--template", kFixed}, "has no GBK code"},
        {{"print", "absent.json", "--template", kFixed}, "absent.json: cannot open the document"},
        {{"print", ".", "--template", kFixed}, ".: cannot open the document: it is a directory"},
        {{"print", invoice}, "print needs --template FILE"},
        {{"check", invoice, "--template", kFixed, "--device", "COM1"}, "check does not take --device"},
        {{"feed", "256"}, "N must be a whole number from 0 to 255"},
        {{"test-line", "x", "--count", "0"}, "--count must be a whole number"},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{"feed"}, "usage: invoice-print feed N"},
        {{"feed", "3", "4"}, "usage: invoice-print feed N"},
        {{"print", invoice, "--template", kFixed, "--device", "LPT1", "--preview", "x.png"}, "--preview needs the capture"},
        {{"feed", "1", "--device", "LPT1", "--capture", "x.prn"}, "with --device LPT1 nothing is captured"},
        {{"feed", "1", "--device="}, "--device needs a device name"},
        {{"print", invoice, "--template", "."}, "cannot read the template .: it is a directory"},
        {{"feed", "1", "--capture", "float.json/x.prn"}, "cannot create the capture float.json/x.prn: Not a directory"},
    };
    for (const auto &c : cases) {
        const auto run = Run(c.args);
        EXPECT_EQ(run.status, 2) << c.args[0] << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, c.reason)) << "expected \"" << c.reason << "\" in: " << run.err;
        // Exactly one line break means one line of reason, with no usage text or second message
        // after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST_F(ToolCommandsTest, FailedOperationsExitWithOne) {
    // A template that loads but whose item details do not fit the line: the print job tells the
    // operator through the tool's hook, in UTF-8 on standard error.
    std::string wide = ReadFile(kFixed);
    const std::string from = "\xc9\xcc\xc3\xfb\xb3\xc6\xbf\xed\xb6\xc8 = 16";  // 商名称宽度 = 16
    // Without the entry, find would give npos and the replace below would throw; this stops the
    // test with a clear failure if the example template changes.
    ASSERT_NE(wide.find(from), std::string::npos);
    // The template is GBK, so the key is written as its GBK bytes. Only the width changes, from 16
    // to 30, which leaves a template that still loads.
    wide.replace(wide.find(from), from.size(), "\xc9\xcc\xc3\xfb\xb3\xc6\xbf\xed\xb6\xc8 = 30");
    WriteFile(dir_.File("wide.ini"), wide);
    // Status 1 and not 2: the tool could read this file, and it is the library that turns it down.
    // A template that cannot be read at all gives 2.
    WriteFile(dir_.File("refused.ini"), "not a template\r\n");
    const std::string invoice = SourcePath("examples/invoice.json");
    const struct {
        std::vector<std::string> args;
        const char *reason;
    } cases[] = {
        {{"print", invoice, "--template", "wide.ini", "--force"}, "printer message (stop): 模板配置错误!"},
        {{"print", invoice, "--template", "refused.ini"}, "the library refused the template refused.ini"},
        {{"feed", "1", "--device", "COM:/dev/invoice-print-no-such-port"}, "cannot open the device COM:/dev/invoice-print-no-such-port"},
        {{"probe", "--device", "LPT:no-such-dir/printer.prn"}, "does not open: no such device"},
        {{"feed", "1", "--device", "PRN"}, "cannot open the device PRN"},
    };
    for (const auto &c : cases) {
        const auto run = Run(c.args);
        EXPECT_EQ(run.status, 1) << c.args[0] << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, c.reason)) << "expected \"" << c.reason << "\" in: " << run.err;
    }
}

TEST_F(ToolCommandsTest, FindsTheLibraryGivenByPathAndSaysWhyOneDoesNotLoad) {
    const auto run = Run({"feed", "1", "--library", IP_LIBRARY_PATH});
    EXPECT_EQ(run.status, 0) << run.err;
    // A library that does not load has its own status, and the hint to name one is not given
    // to somebody who just did.
    const auto missing = Run({"feed", "1", "--library", "no-such-library.so"});
    // A status of its own lets a caller tell a missing library from bad input (2) and from a
    // failed operation (1).
    EXPECT_EQ(missing.status, 3);
    // Compared as a whole, so that a hint added after the reason would fail the test. The words
    // after the library's name are the dynamic loader's.
    EXPECT_EQ(missing.err,
              "invoice-print feed: cannot load the library: no-such-library.so: cannot open shared object file: No "
              "such file or directory\n");
}

TEST_F(ToolCommandsTest, LintExitStatusFollowsTheWorstFinding) {
    // Has the three block ends a template needs, so that the encoding is what lint finds wrong;
    // the literal is written out in the UTF-8 of this source.
    WriteFile(dir_.File("utf8.ini"), "[发票属性]\r\n+++end\r\n+++end\r\n+++end\r\n");
    std::string lf;
    // Dropping each carriage return leaves the example with bare line feeds, its content otherwise
    // unchanged: worth a warning, not an error.
    for (char c : ReadFile(kFixed)) {
        if (c != '\r') lf += c;
    }
    WriteFile(dir_.File("lf.ini"), lf);
    const auto clean = Run({"lint", kFixed});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, kFixed + ": no problems found\n");
    const auto warned = Run({"lint", "lf.ini"});
    EXPECT_EQ(warned.status, 1);
    EXPECT_TRUE(Contains(warned.out, "lf.ini:1: warning:")) << warned.out;
    const auto broken = Run({"lint", "utf8.ini"});
    EXPECT_EQ(broken.status, 2);
    EXPECT_TRUE(Contains(broken.out, "utf8.ini: error: the file is UTF-8, not GBK")) << broken.out;

    // What is no template at all is named as what it is.
    WriteFile(dir_.File("empty.ini"), "");
    // The length 20 is given because the literal holds zero bytes, and it is split after \x7f
    // because E is a hexadecimal digit. The 15 control bytes expected below are 02, 01, 01, nine
    // zeros, 03 and the last two zeros; 7f is not counted.
    WriteFile(dir_.File("binary.ini"), std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0", 20));
    ASSERT_EQ(mkdir(dir_.File("folder.ini").c_str(), 0700), 0);
    // A path that cannot be read is reported on standard error, and a fault in the content on
    // standard output as a finding. Both give status 2, so the two streams are compared in full.
    const struct {
        const char *file;
        const char *out;
        const char *err;
    } files[] = {
        {"absent.ini", "", "invoice-print lint: cannot read the template absent.ini: No such file or directory\n"},
        {"folder.ini", "", "invoice-print lint: cannot read the template folder.ini: it is a directory\n"},
        {"empty.ini", "empty.ini: error: the file is empty; a template holds three blocks, each ended by a line \"+++end\"\n", ""},
        {"binary.ini", "binary.ini: error: a binary file, not a template (15 control bytes in its first 4096); a template is GBK text\n", ""},
    };
    for (const auto &f : files) {
        const auto run = Run({"lint", f.file});
        EXPECT_EQ(run.status, 2) << f.file;
        EXPECT_EQ(run.out, f.out);
        EXPECT_EQ(run.err, f.err);
    }

    // A lost first "+++end" is one error at its place, not the last block's and a flood of
    // unknown sections.
    std::string merged = ReadFile(kFixed);
    // Takes out the six characters of the first marker and leaves its line break, so later lines
    // keep their numbers.
    merged.erase(merged.find("+++end"), 6);
    WriteFile(dir_.File("merged.ini"), merged);
    const auto lost = Run({"lint", "merged.ini"});
    EXPECT_EQ(lost.status, 2);
    EXPECT_EQ(std::count(lost.out.begin(), lost.out.end(), '\n'), 1) << lost.out;
    EXPECT_TRUE(Contains(lost.out, "error: the invoice block has no \"+++end\": it belongs on the line before [发票汇总]"))
        << lost.out;
}

// Scripts read one JSON object from standard output, also when the command fails.
TEST_F(ToolCommandsTest, CheckAndPrintSayTheirResultAsJsonForScripts) {
    const auto check = Run({"check", SourcePath("examples/check-split.json"), "--template", kFixed, "--json"});
    EXPECT_EQ(check.status, 0) << check.err;
    // The newline stands in an ordinary literal, as a raw string would keep \n as two characters.
    EXPECT_EQ(check.out, R"({"passed":true,"errorCode":0,"message":"","items":10,"invoices":[{"firstItem":1,"lastItem":6},)"
                         R"({"firstItem":7,"lastItem":10}]})" "\n");
    // The total of 3.50 equals the only row, so this document prints without
    // --allow-total-mismatch; the next one leaves the total out and is run with that option.
    WriteFile(dir_.File("stub.json"), R"({"values": {"机打号码": "00012345", "合计小写": "3.50", "开票日期": "202403150930", "税控码": "12345678901234567890", "机器号码": "0000123456789012"},
                                          "rows": [{"名称": "笔", "金额": "3.50"}],
                                          "properties": {"CopyMode": 2}})");
    const auto print = Run({"print", "stub.json", "--template", kFixed, "--json"});
    EXPECT_EQ(print.status, 0) << print.err;
    // The byte count is taken from the capture just written, so a change in the printed bytes does
    // not break this test, but a count that differs from the file does.
    EXPECT_EQ(print.out, R"({"printed":true,"confirmed":false,"invoices":[{"number":"00012345","firstItem":1,"lastItem":1,)"
                         R"("total":"3.50","confirmed":false}],"capture":"out/capture.prn","bytes":)" +
                             std::to_string(Capture().size()) + "}\n");
    // An invoice printed without a total on purpose lists none.
    WriteFile(dir_.File("untotalled.json"), R"({"values": {"机打号码": "00012345", "开票日期": "202403150930", "税控码": "12345678901234567890", "机器号码": "0000123456789012"},
                                                "rows": [{"名称": "笔", "金额": "3.50"}],
                                                "properties": {"CopyMode": 2}})");
    const auto untotalled = Run({"print", "untotalled.json", "--template", kFixed, "--allow-total-mismatch", "--json"});
    EXPECT_EQ(untotalled.status, 0) << untotalled.err;
    // The missing total is null and not an empty text. The count must again be that of this run
    // alone, though the capture of the run before had the same name.
    EXPECT_EQ(untotalled.out, R"({"printed":true,"confirmed":false,"invoices":[{"number":"00012345","firstItem":1,"lastItem":1,)"
                              R"("total":null,"confirmed":false}],"capture":"out/capture.prn","bytes":)" +
                                  std::to_string(Capture().size()) + "}\n");
    const auto refused = Run({"print", "stub.json", "--template", "missing.ini", "--json"});
    EXPECT_EQ(refused.status, 2);
    // The error is on standard output as JSON, with the exit status repeated in it, so a script
    // needs to read only one stream.
    EXPECT_EQ(refused.out, R"({"status":2,"error":"cannot read the template missing.ini: No such file or directory"})" "\n");
}

TEST_F(ToolCommandsTest, SaysItsVersion) {
    const auto run = Run({"--version"});
    EXPECT_EQ(run.status, 0);
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the tool's name.
    EXPECT_EQ(run.out.rfind("invoice-print ", 0), 0u) << run.out;
    // Only a dot is asked for, so that a new version number does not break the test.
    EXPECT_NE(run.out.find('.'), std::string::npos) << run.out;
}

TEST_F(ToolCommandsTest, EveryCommandHasHelp) {
    const auto tool = Run({"--help"});
    EXPECT_EQ(tool.status, 0);
    // The names are written out by hand; a new command is covered here only once it is added.
    for (const char *command : {"print", "check", "summary", "init", "test-line", "feed", "reverse-feed",
                                "tear-offset", "probe", "lint", "view"}) {
        // The two spaces before the name and the one after keep "feed" from being found inside
        // "reverse-feed".
        EXPECT_TRUE(Contains(tool.out, std::string("  ") + command + " ")) << command;
        const auto help = Run({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_TRUE(Contains(help.out, "usage:")) << command << ": " << help.out;
        EXPECT_TRUE(Contains(help.out, command)) << command << ": " << help.out;
    }
}

}  // namespace
}  // namespace invoiceprint
