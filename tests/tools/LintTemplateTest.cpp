// The template checker on a table of broken templates: each must give its message, on its line,
// with its severity; and the example templates must pass in silence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lint/TemplateLint.h"
#include "ToolTestSupport.h"

namespace invoiceprint {
namespace {

using tooltest::GbkTemplate;

// A small template that loads and prints cleanly: one element, the details, two summaries.
const char kCleanTemplate[] =
    "; 测试模板\n"                // 1
    "[发票属性]\n"                // 2
    "发票联数 = 1\n"              // 3
    "发票宽度 = 40\n"             // 4
    "[发票号]\n"                  // 5
    "列 = 30\n"                   // 6
    "行 = 1\n"                    // 7
    "行数 = 1\n"                  // 8
    "宽度 = 8\n"                  // 9
    "[项目明细]\n"                // 10
    "列 = 0\n"                    // 11
    "行 = 3\n"                    // 12
    "最大打印行数 = 4\n"          // 13
    "排列顺序 = 1234\n"           // 14
    "商名称宽度 = 10\n"           // 15
    "数量宽度 = 6\n"              // 16
    "单价宽度 = 8\n"              // 17
    "金额宽度 = 8\n"              // 18
    "+++end\n"                    // 19
    "[发票汇总]\n"                // 20
    "标题 = 汇总一\n"             // 21
    "+++end\n"                    // 22
    "[发票汇总]\n"                // 23
    "标题 = 汇总二\n"             // 24
    "+++end\n";                   // 25

std::string Replace(std::string text, const std::string &what, const std::string &with) {
    const size_t at = text.find(what);
    // A missing needle is recorded as a failure and the text goes back unchanged, so a change to
    // the clean template that breaks an edit shows up here under the needle's own text. A fatal
    // ASSERT would not compile in a function that returns a value.
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

// One row of the table. The severity, the line and the text must all be met by one and the same
// finding, and the severity also decides the exit status the row expects. The name serves only the
// failure output.
struct BrokenTemplate {
    const char *name;
    std::string gbk;  // the file's bytes
    bool error;       // the finding's severity
    int line;         // its line (0: the whole file)
    const char *text; // part of its message
};

std::vector<BrokenTemplate> BrokenTemplates() {
    const std::string clean = kCleanTemplate;
    // The edit is made while the text is still UTF-8 like the literals in this source, and only
    // the result is converted. After the conversion the Chinese needles would no longer match.
    const auto with = [&](const std::string &what, const std::string &replacement) {
        return GbkTemplate(Replace(clean, what, replacement));
    };
    // The filler is appended after the last "+++end" as comment lines, so the size is what changes
    // and the blocks stay as they were. The loop stops at the first size of 10240 or more, at most
    // one filler line beyond it.
    std::string big = GbkTemplate(clean);
    while (big.size() < 10240) big += GbkTemplate("; 填充注释填充注释填充注释填充注释填充注释\n");
    std::string loneLf = clean;
    std::string longCommand = "第1条 = 2,";
    // Each pair of digits is one byte of the command, so 81 rounds give 81 bytes, the smallest
    // count over the limit of 80. The "2," before them is the row, which this form does reach: a
    // row such as 9 would add an error, and this case expects only a warning.
    for (int i = 0; i < 81; ++i) longCommand += "1B";

    // The numbers in the messages follow from the edits. Column 36 plus width 8 reaches 44, beyond
    // 40. Columns 26 to 31 meet 30 to 37. Detail widths 20, 6, 8 and 8 make 42, and the line needs
    // 3 more, 45. A caption of 17 characters is 34 bytes in GBK, past column 30. Of the rows below
    // the page, 400 lies beyond the 243 of a check but within the 438 of a print, 440 lies beyond
    // both, and five rows from 240 end on 244, one too far for a check.
    return {
        {"file of 10240 bytes or more", big, true, 0, "at most 10239 bytes"},
        {"UTF-8 instead of GBK", clean, true, 0, "UTF-8, not GBK"},
        {"byte that is not GBK", [&] {
             std::string gbk = with("标题 = 汇总一", "标题 = X");
             // The one-byte X marks the place through the conversion, as a byte of 0xFF cannot be
             // part of the UTF-8 text. 0xFF lies outside the range of GBK lead bytes, 0x81 to
             // 0xFE.
             gbk[gbk.find('X')] = '\xff';
             return gbk;
         }(), true, 21, "does not start a GBK character"},
        {"lone LF line ends", [&] {
             std::string gbk = GbkTemplate(clean), lf;
             // A carriage return is never the second byte of a GBK character, so dropping the byte
             // everywhere touches line ends only.
             for (char c : gbk) if (c != '\r') lf += c;
             return lf;
         }(), false, 1, "lone LF"},
        {"lone CR line ends", [&] {
             std::string gbk = GbkTemplate(clean), cr;
             // With the line feeds gone, each of the clean template's 25 lines ends in a carriage
             // return alone, which is the count the message gives.
             for (char c : gbk) if (c != '\n') cr += c;
             return cr;
         }(), false, 1, "25 lines end in a lone CR (the first here)"},
        {"missing third +++end", GbkTemplate(clean.substr(0, clean.rfind("+++end"))), true, 0, "second summary block has no \"+++end\""},
        {"a byte of 256", with("发票联数 = 1", "发票联数 = 1\n撕纸前进纸量 = 256"), false, 4,
         "only its low 8 bits count: it acts as 0"},
        {"detail lines 0", with("最大打印行数 = 4", "最大打印行数 = 0"), true, 13, "must be 1 to 250"},
        {"detail lines 251", with("最大打印行数 = 4", "最大打印行数 = 251"), true, 13, "must be 1 to 250"},
        {"行数 before 行", with("行 = 1\n行数 = 1\n", "行数 = 1\n行 = 1\n"), true, 8,
         "reads \"行\" from line 7 (\"行数\")"},
        {"是否打印标题 before 标题", with("发票联数 = 1\n", "发票联数 = 1\n是否打印标题 = 0\n标题 = 样张\n"), true, 5,
         "move \"标题\" above line 4"},
        {"second byte of a character is [", with("标题 = 汇总一", "标题 = 嶽麓"), false, 21, "\"嶽\" has \"[\" as its second byte"},
        {"value too long for its field", with("宽度 = 8", "宽度 = 6"), false, 6, "its value takes 8"},
        {"element beyond the line width", with("列 = 30", "列 = 36"), false, 6, "reaches column 44, beyond \"发票宽度\" 40"},
        {"elements overlap", with("[项目明细]", "[税号]\n列 = 26\n行 = 1\n宽度 = 6\n[项目明细]"), false, 11,
         "[税号] (columns 26-31) overlaps [发票号] (columns 30-37"},
        {"two elements at one position", with("[项目明细]", "[税号]\n列 = 30\n行 = 1\n宽度 = 6\n[项目明细]"), true, 11,
         "stand at the same place, row 1 column 30"},
        {"detail widths beyond the line width", with("商名称宽度 = 10", "商名称宽度 = 20"), true, 11, "need 45 bytes"},
        {"column order not a permutation", with("排列顺序 = 1234", "排列顺序 = 1224"), true, 14, "not an arrangement"},
        {"column order of five digits", with("排列顺序 = 1234", "排列顺序 = 12345"), false, 14, "default 1234"},
        {"command whose bad hex pair resets the printer", with("+++end", "[命令]\n第1条 = 2,1B 4G 01\n+++end"), true, 20,
         "the command \"第1条\" sends the bytes 1B 40: the characters \"G\" are not hexadecimal digits and are skipped, "
         "so the digits around them pair up differently; ESC @ resets the printer in the middle of the page"},
        {"command with an odd number of digits", with("+++end", "[命令]\n第1条 = 2,1B 45 0\n+++end"), true, 20,
         "sends the bytes 1B 45: it has an odd number of hexadecimal digits and the last one is dropped"},
        {"command below every row of the form", with("+++end", "[命令]\n第1条 = 9,1B 45 01\n+++end"), true, 20,
         "goes before row 9, but no invoice on this form reaches beyond row 8: every print stops with "
         "\"发票明细打印空间不足!\""},
        {"command below the rows always reached", with("+++end", "[命令]\n第1条 = 5,1B 45 01\n+++end"), false, 20,
         "the form always reaches only row 2"},
        {"more copies than there are", with("发票联数 = 1", "发票联数 = 4"), true, 3,
         "\"发票联数\" is 4: the printer gets 3 copies, not 4"},
        {"no copies", with("发票联数 = 1", "发票联数 = 0"), true, 3, "the printer gets no invoice at all"},
        {"missing first +++end", with("+++end\n[发票汇总]\n标题 = 汇总一", "[发票汇总]\n标题 = 汇总一"), true, 19,
         "the invoice block has no \"+++end\": it belongs on the line before [发票汇总], which starts the first summary "
         "block"},
        {"caption pushing its value past the line", with("宽度 = 8\n", "宽度 = 8\n标题 = 一二三四五六七八九十一二三四五六七\n"),
         false, 6,
         "its caption \"一二三四五六七八九十一二三四五六七\" is 34 bytes, longer than \"列\" 30, so the value starts at "
         "column 34 instead"},
        {"byte order mark before a comment", "\xEF\xBB\xBF" + GbkTemplate(clean), false, 1,
         "the library reads those bytes as the start of line 1, which is a comment"},
        {"command of more than 80 bytes", with("+++end", "[命令]\n" + longCommand + "\n+++end"), false, 20, "81 bytes; more than 80"},
        {"element on row 0 with a column", with("[项目明细]", "[税号]\n列 = 5\n行 = 0\n宽度 = 6\n[项目明细]"), false, 11,
         "on row 0 (column 5)"},
        {"unknown section", with("[发票号]", "[发票号码]"), false, 5, "unknown section [发票号码] in the invoice block (did you mean \"发票号\"?)"},
        {"unknown key", with("行数 = 1", "行树 = 1"), false, 8, "unknown key \"行树\" in [发票号] (did you mean \"行数\"?)"},
        {"number that is not a number", with("行数 = 1", "行数 = 一"), false, 8, "is not a number: it reads as 0"},
        {"text value over 200 bytes", with("标题 = 汇总一", "标题 = " + std::string(201, 'x')), false, 21, "longer than 200 bytes"},
        {"key outside any section", with("[发票属性]", "发票宽度 = 40\n[发票属性]"), false, 2, "outside any section"},
        {"header without its ]", with("[发票号]", "[发票号"), true, 5, "a section header without \"]\" is never found"},
        {"line of text alone", with("宽度 = 8\n", "宽度 = 8\n只有文字\n"), false, 10, "neither a section header, a key line nor a comment"},
        {"line longer than the window", with("宽度 = 8\n", "宽度 = 8\n; x\n" + std::string(256, 'x') + "\n"), false, 11,
         "the line is 256 bytes long after its leading blanks; only the first 255"},
        {"+++end behind a comment", with("+++end\n[发票汇总]\n标题 = 汇总一", "; 结束 +++end\n[发票汇总]\n标题 = 汇总一"), false, 19,
         "this \"+++end\" stands inside a line (also behind a \";\" it counts): the invoice block ends right before it"},
        {"text after the third +++end", GbkTemplate(clean + "; 注释\n尾巴\n"), false, 27, "text after the third \"+++end\" is ignored"},
        {"a [ inside a line ends the section", with("宽度 = 8\n", "宽度 = 8\n备注 [x]\n"), false, 10, "ends section [发票号]"},
        {"name beyond 420 print units", with("[项目明细]", "[收款单位]\n列 = 42\n行 = 2\n行数 = 1\n宽度 = 6\n[项目明细]"),
         false, 11, "nothing of it is printed"},
        {"line width missing", with("发票宽度 = 40", "发票宽度 ="), true, 4, "no line has room"},
        // 10239 / 42 = 243 rows in a check, 18431 / 42 = 438 in a print.
        {"element below the page", with("行 = 1\n", "行 = 400\n"), true, 7,
         "[发票号] stands on row 400, below the page: a check lays out 243 rows of \"发票宽度\" 40 and a print 438, "
         "so every check fails with \"一般错误\""},
        {"payee reaching below the page", with("[项目明细]", "[收款单位]\n列 = 2\n行 = 440\n行数 = 1\n[项目明细]"), true, 12,
         "[收款单位] stands on row 440, below the page: a check lays out 243 rows of \"发票宽度\" 40 and a print 438, so "
         "every check fails with \"一般错误\" and every print with \"发票打印文件缓冲区不足!\", with or without a name"},
        {"payer rows reaching below the page", with("[项目明细]", "[付款单位]\n列 = 2\n行 = 240\n行数 = 5\n[项目明细]"), true, 12,
         "[付款单位] reaches row 244"},
    };
}

// Further findings beside the expected one are allowed, but the status limits them: a row that
// expects a warning must end in 1, so an edit that also causes an error fails there even when its
// message is found. A failing row does not stop the ones after it.
TEST(LintTemplateTest, EachBrokenTemplateGivesItsMessage) {
    for (const BrokenTemplate &broken : BrokenTemplates()) {
        const std::vector<LintFinding> findings = LintTemplateText(broken.gbk);
        bool found = false;
        std::string all;
        for (const LintFinding &f : findings) {
            all += std::to_string(f.line) + (f.error ? " error: " : " warning: ") + f.text + "\n";
            // The three conditions are tested on a single finding, so the right text on a wrong
            // line does not count. The loop goes on after a match, to let the failure output list
            // every finding.
            if (f.text.find(broken.text) != std::string::npos && f.line == broken.line && f.error == broken.error) {
                found = true;
            }
        }
        EXPECT_TRUE(found) << broken.name << ": expected " << (broken.error ? "error" : "warning") << " on line "
                           << broken.line << " with \"" << broken.text << "\"; got:\n" << all;
        EXPECT_EQ(LintStatus(findings), broken.error ? 2 : 1) << broken.name << "\n" << all;
    }
}

// A row typed with a digit too many sends each copy of a fixed form over the next sheets. Far is
// more than twice the rows the rest reaches and at least 10 rows more: both bounds on each side.
TEST(LintTemplateTest, AnElementFarBelowTheRestOfAFixedFormIsAnError) {
    const std::string fixed = tooltest::ReadFile(tooltest::SourcePath("examples/invoice-fixed.ini"));
    // The example file is read as GBK bytes, so needle and replacement are converted before
    // Replace. The small template is still UTF-8 and is converted after it. As only the first
    // match changes, [税控码] must hold the first "行 = 22" in the example.
    const std::string fiscalRow = GbkTemplate("行 = 22");  // [税控码], the lowest element; the rest ends on row 20
    const std::string small = kCleanTemplate;               // [发票号] on row 1; the details end on row 7
    // The two templates test different bounds. With the rest ending on row 20, twice that is 40,
    // so 40 passes and 41 is far, both being over 10 rows more. With the rest ending on row 7, row
    // 16 is already more than twice as far but only 9 rows more, and row 17 is the first with 10.
    const struct {
        std::string gbk;
        bool far;
        // The whole message, without its severity. A row counts 30 motion units in it: 17 rows
        // make 510 and 7 make 210, while the example form adds 144 to both figures, so 41 rows
        // make 1374 and 20 make 744.
        const char *message;
    } cases[] = {
        {Replace(fixed, fiscalRow, GbkTemplate("行 = 40")), false, ""},
        {Replace(fixed, fiscalRow, GbkTemplate("行 = 41")), true,
         "[税控码] stands on row 41, far below the rest of the form, which ends on row 20: each copy then feeds 1374 "
         "motion units where the rest needs 744, past the form's length, and spoils the forms after it"},
        {Replace(fixed, fiscalRow, GbkTemplate("行 = 90")), true,
         "[税控码] stands on row 90, far below the rest of the form, which ends on row 20: each copy then feeds 2844 "
         "motion units where the rest needs 744, past the form's length, and spoils the forms after it"},
        {GbkTemplate(Replace(small, "行 = 1\n", "行 = 16\n")), false, ""},
        {GbkTemplate(Replace(small, "行 = 1\n", "行 = 17\n")), true,
         "[发票号] stands on row 17, far below the rest of the form, which ends on row 7: each copy then feeds 510 "
         "motion units where the rest needs 210, past the form's length, and spoils the forms after it"},
        // A variable-length form is as long as its rows.
        {GbkTemplate(Replace(Replace(small, "行 = 1\n", "行 = 90\n"), "发票联数 = 1\n", "发票联数 = 1\n发票类型 = 1\n")), false, ""},
    };
    for (const auto &c : cases) {
        std::vector<std::string> far;
        for (const LintFinding &f : LintTemplateText(c.gbk)) {
            // Other findings on these edited forms are passed over. The severity goes in front of
            // the text so that one comparison covers both.
            if (f.text.find("far below") != std::string::npos) far.push_back((f.error ? "error: " : "warning: ") + f.text);
        }
        if (c.far) {
            // Comparing whole vectors also demands that the finding comes exactly once.
            EXPECT_EQ(far, std::vector<std::string>{std::string("error: ") + c.message});
        } else {
            // The streamed operand is evaluated only when the check fails, and then the vector has
            // a first element.
            EXPECT_TRUE(far.empty()) << far.front();
        }
    }
}

TEST(LintTemplateTest, CleanTemplatesAreSilent) {
    for (const char *name : {"examples/invoice-fixed.ini", "examples/invoice-variable.ini"}) {
        const std::vector<LintFinding> findings = LintTemplateText(tooltest::ReadFile(tooltest::SourcePath(name)));
        for (const LintFinding &f : findings) ADD_FAILURE() << name << ":" << f.line << ": " << f.text;
    }
    // The table above rests on this: if the unedited template gave a finding of its own, a row
    // could no longer show that its edit caused the message or the status.
    EXPECT_TRUE(LintTemplateText(GbkTemplate(kCleanTemplate)).empty());
}

// The library's verdict stands even where no rule of the checker explains it.
TEST(LintTemplateTest, RefusalOfTheLibraryIsAnError) {
    // All three "+++end" and both summary headers are present, so no missing block end can be the
    // reason for the refusal. What remains is that the first block holds nothing.
    const std::string emptyBlock = GbkTemplate("+++end\n[发票汇总]\n+++end\n[发票汇总]\n+++end\n");
    const std::vector<LintFinding> findings = LintTemplateText(emptyBlock);
    // Fatal, because front() below must not be called on an empty vector.
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(LintStatus(findings), 2);
    // The refusal has to be the first finding, not just one among others.
    EXPECT_NE(findings.front().text.find("invoice block is empty"), std::string::npos) << findings.front().text;
}

}  // namespace
}  // namespace invoiceprint
