// What a person may write in a document, through the built invoice-print: the accepted forms are
// printed and the page is read back through the viewer (what reached the library is what the
// paper shows); the refused forms end with status 2 and one line that names the key, the row and
// the form that is accepted, before anything is sent.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TextCodec.h"
#include "ToolTestSupport.h"

namespace invoiceprint {
namespace {

using Json = nlohmann::ordered_json;
using tooltest::Contains;
using tooltest::SourcePath;
using tooltest::TempDir;

// Runs the built tool on JSON documents in temporary directories and judges it by exit status,
// error text and what it leaves on disk. BaseInvoice and BaseSummary give documents that are
// acceptable as they stand, and Edited changes a few of their values, so a case differs from a
// good document only in what it tests. A refused print must leave no "out" directory, which is
// where the capture goes, so tests that check this depend on nothing having been printed in that
// directory before. Tests that start several tools at once give them separate directories, which
// keeps their documents and captures apart.
const std::string kFixed = SourcePath("examples/invoice-fixed.ini");

// Needed where a test searches the template file, whose text is GBK. A failed conversion is
// recorded as a test failure but does not stop the caller.
std::string Gbk(const std::string &utf8) {
    std::string gbk, error;
    EXPECT_TRUE(Utf8ToGbk(utf8, &gbk, &error)) << error;
    return gbk;
}

// One electronic-stub copy keeps each print short.
Json BaseInvoice() {
    // The total equals the one item (2 x 6.25 = 12.50) and number, date, machine number and fiscal
    // code are all present, so print needs no --allow option. A test that breaks one of these gets
    // the refusal for that one alone; keep them consistent when changing a value.
    return Json::parse(R"({
        "values": {"机打号码": "00012345", "开票日期": "202403150930", "合计小写": "12.50",
                   "机器号码": "0000123456789012", "税控码": "12345678901234567890", "开票人": "张三"},
        "rows": [{"名称": "签字笔", "数量": "2", "单价": "6.25", "金额": "12.50"}],
        "properties": {"CopyMode": 2}
    })");
}

// Both ranges run forwards (1 to 125, 1 to 31 March) and both amounts have a count above zero, so
// the summary does not contradict itself. The tests of reversed ranges and of amounts without
// invoices start from these numbers.
Json BaseSummary() {
    return Json::parse(R"({
        "values": {"纳税单位": "示例商贸", "机器编号": "0000123456789012", "开票起始时间": "20240301",
                   "开票终止时间": "20240331", "发票代码": "11100123456789012345", "发票起始号码": "1",
                   "发票终止号码": "125", "正常开票份数": "120", "正常开票金额": "15230.50", "废票份数": "3",
                   "退票份数": "2", "退票金额": "120.00"},
        "properties": {"SummaryKind": 0}
    })");
}

// A change to a document: a simple value, or a field of the first (row 1) or second row.
struct Edit {
    // Rows count from 1, as in the tool's messages, so row 2 is index 1 of the JSON array.
    int row;  // 0: values
    // Key and value are borrowed pointers: the strings behind them must live until Edited has
    // copied them into the document. A table below uses a null key for "no edit", and such an Edit
    // must not reach Edited.
    const char *key;
    const char *value;
};

// Works on its own copy of the document and applies the edits in order, so a later edit of the
// same key wins. Values are stored as JSON texts, even those that look like numbers, which lets a
// case pass blanks, signs and malformed digits.
Json Edited(Json document, const std::vector<Edit> &edits) {
    for (const Edit &edit : edits) {
        if (edit.row == 0) {
            document["values"][edit.key] = edit.value;
        } else {
            // An edit of a row that does not exist yet first adds filler rows up to it. Editing
            // row 2 of BaseInvoice therefore adds an item of 1.00, which counts in the sum unless
            // the case sets its 金额.
            while (document["rows"].size() < static_cast<size_t>(edit.row)) {
                document["rows"].push_back({{"名称", "本子"}, {"金额", "1.00"}});
            }
            document["rows"][edit.row - 1][edit.key] = edit.value;
        }
    }
    return document;
}

// Starts one print or summary per case, then collects them in the same order and reads the
// captures back as page text.
TEST(ToolInputRulesTest, AcceptedFormsReachThePaperAsMeant) {
    // Where a case changes amounts, the total still equals the items, or print would refuse it:
    // 0.5 + 12 = 12.50, and -0.00 + 9999999.99. Short codes are filled with zeros on the left, 123
    // to twelve digits and a 12-digit 发票代码 to twenty. 42949672950000000001 has the halves
    // 4294967295 and 0000000001, the first being the largest that fits.
    const struct {
        const char *command;
        std::vector<Edit> edits;
        std::vector<const char *> printed;  // on the page the viewer shows
    } cases[] = {
        {"print",
         {{0, "合计小写", " 12.50 "}, {0, "机器号码", "987654321098"}, {0, "税控码", "42949672950000000001"},
          {0, "机打号码", " 00012346 "}, {1, "金额", "0.5"}, {2, "金额", "12"}},
         {"2024/03/15 09:30", "机器编号:987654321098", "4294 9672 9500 0000 0001", "发票号码:00012346",
          "￥12.50", " 0.50", "12.00"}},
        {"print", {{0, "开票日期", "2024-03-15 09:30"}}, {"2024/03/15 09:30"}},
        {"print", {{0, "开票日期", "2024/03/15 09:30"}}, {"2024/03/15 09:30"}},
        {"print", {{0, "开票日期", "2024-02-29T23:59:30"}}, {"2024/02/29 23:59"}},
        {"print",
         {{0, "机器号码", "123"}, {0, "税控码", "5"}, {0, "合计小写", "9999999.99"}, {1, "金额", "-0.00"},
          {2, "金额", "9999999.99"}},
         {"机器编号:000000000123", "0000 0000 0000 0000 0005", "￥9999999.99", " 0.00"}},
        {"summary",
         {{0, "开票起始时间", "2024-03-01"}, {0, "开票终止时间", "2024/03/31"}, {0, "发票代码", "123456789012"},
          {0, "机器编号", "987654321098"}, {0, "正常开票份数", " 4294967295 "}, {0, "退票金额", "0.5"}},
         {"20240301", "20240331", "00000000123456789012", "987654321098", "4294967295", "0.50"}},
    };
    // dirs, runs and cases share one index. The directories stay alive here until the second loop
    // has read their captures.
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<tooltest::ToolProcess> runs;
    for (const auto &c : cases) {
        dirs.push_back(std::make_unique<TempDir>());
        const bool summary = std::string(c.command) == "summary";
        dirs.back()->Write("doc.json", Edited(summary ? BaseSummary() : BaseInvoice(), c.edits).dump());
        // StartTool does not wait, so the prints overlap instead of adding up their times.
        runs.push_back(tooltest::StartTool(dirs.back()->path(), {c.command, "doc.json", "--template", kFixed}));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto run = tooltest::FinishTool(runs[i]);
        ASSERT_EQ(run.status, 0) << "case " << i << ": " << run.err;
        // An accepted form must also be silent: a warning would mean that the value was taken with
        // reservations.
        EXPECT_EQ(run.err, "") << "case " << i;
        // The page is compared as the viewer's UTF-8 text, so the literals above need no
        // conversion to GBK.
        const auto view = tooltest::RunTool(dirs[i]->path(), {"view", "out/capture.prn"});
        for (const char *text : cases[i].printed) {
            EXPECT_TRUE(Contains(view.out, text)) << "case " << i << ": \"" << text << "\" in\n" << view.out;
        }
    }
}

// One edit per case, so that the single error line can only be about that value.
TEST(ToolInputRulesTest, RefusedFormsExitWithTwoNamingTheKeyTheRowAndTheForm) {
    // The part of the message shared by the malformed amounts. Cases that put a key or a row in
    // front of it also pin how the value is named.
    const char kAmount[] = "is not an amount: write the yuan in digits and optionally \".\" with one or two digits";
    // The refused forms show how strict the accepted ones are: the time may not be left out, the
    // hour needs two digits, and "T" may follow a date with dashes but not one with slashes.
    const char kDateTime[] = "is not a date and time: write YYYYMMDDhhmm, \"YYYY-MM-DD HH:MM\"";
    // 42949672.95 yuan is 4294967295 fen, the largest unsigned 32-bit number, so 42949672.96 is
    // the first amount refused. The fiscal code is tested by halves: 98765432109876543210 fails on
    // its first ten digits, while 12345678909876543210 passes with 1234567890 and fails on the
    // second ten.
    const struct {
        const char *command;
        Edit edit;
        std::string reason;  // after "doc.json: "
    } cases[] = {
        {"print", {0, "合计小写", "+12.50"}, std::string("values \"合计小写\": \"+12.50\" ") + kAmount},
        {"print", {0, "合计小写", "1,234.00"}, kAmount},
        {"print", {0, "合计小写", "１２.５０"}, kAmount},
        {"print", {0, "合计小写", "1e3"}, kAmount},
        {"print", {0, "合计小写", "-0.005"}, kAmount},
        {"print", {0, "合计小写", "12."}, kAmount},
        {"print", {0, "合计小写", ".5"}, kAmount},
        {"print", {0, "合计小写", ""}, kAmount},
        {"print", {0, "合计小写", "99999999999.99"}, "is above 42949672.95, the largest amount the record holds"},
        {"print", {0, "合计小写", "42949672.96"}, "is above 42949672.95"},
        {"print", {0, "合计小写", "-3.00"}, "is negative; an amount prints and is checked as 0 to 42949672.95"},
        {"print", {2, "金额", "12,50"}, std::string("row 2 \"金额\": \"12,50\" ") + kAmount},
        {"check", {1, "金额", "1e3"}, std::string("row 1 \"金额\": \"1e3\" ") + kAmount},
        {"print", {0, "开票日期", "2024/03/15"}, kDateTime},
        {"print", {0, "开票日期", "2024-03-15 9:30"}, kDateTime},
        {"print", {0, "开票日期", "2024/03/15T09:30"}, kDateTime},
        {"print", {0, "开票日期", "202413450999"}, "is not a date of the calendar: there is no month 13"},
        {"print", {0, "开票日期", "2023-02-29 10:00"}, "there is no day 29 in 2023-02"},
        {"print", {0, "开票日期", "2024-04-31 10:00"}, "there is no day 31 in 2024-04"},
        {"print", {0, "开票日期", "2024-03-15 24:00"}, "there is no hour 24"},
        {"print", {0, "开票日期", "2024-03-15 09:60"}, "there is no minute 60"},
        {"print", {0, "开票日期", "1999-12-31 10:00"}, "the invoice prints the years 2000 to 2099"},
        {"print", {0, "机器号码", "98765432109876543"}, "\"98765432109876543\" has 17 digits; the record holds 16"},
        {"print", {0, "机器号码", "12A4"}, "values \"机器号码\": \"12A4\" may hold digits only"},
        {"print", {0, "税控码", "98765432109876543210"},
         "its first ten digits 9876543210 are above 4294967295, the largest a half of the record holds"},
        {"print", {0, "税控码", "12345678909876543210"}, "its second ten digits 9876543210 are above 4294967295"},
        {"print", {0, "税控码", "123456789012345678901"}, "has 21 digits; the record holds 20"},
        {"print", {0, "机打号码", "4294967296"}, "is above 4294967295, the largest number the record holds"},
        {"print", {0, "机打号码", "No.12"}, "values \"机打号码\": \"No.12\" is not a number: write digits only"},
        {"summary", {0, "退票份数", "-1"}, "values \"退票份数\": \"-1\" is not a number"},
        {"summary", {0, "正常开票金额", "1,000"}, kAmount},
        {"summary", {0, "开票起始时间", "2024-13-01"}, "there is no month 13"},
        {"summary", {0, "开票终止时间", "2024-03-31 10:00"}, "is not a date: write YYYYMMDD, \"YYYY-MM-DD\""},
        {"summary", {0, "发票代码", "111001234567890123456"}, "has 21 digits; the record holds 20"},
        {"summary", {0, "发票起始号码", "4294967296"}, "is above 4294967295"},
    };
    // One directory serves all cases because they run one after another and a refused document
    // leaves nothing behind. Should a case print after all, its "out" directory would make the
    // cases after it fail too.
    TempDir dir;
    for (const auto &c : cases) {
        const bool summary = std::string(c.command) == "summary";
        dir.Write("doc.json", Edited(summary ? BaseSummary() : BaseInvoice(), {c.edit}).dump());
        const auto run = tooltest::RunTool(dir.path(), {c.command, "doc.json", "--template", kFixed});
        EXPECT_EQ(run.status, 2) << c.edit.key << " " << c.edit.value << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, "invoice-print " + std::string(c.command) + ": doc.json: ")) << run.err;
        EXPECT_TRUE(Contains(run.err, c.reason)) << "expected \"" << c.reason << "\" in: " << run.err;
        // One newline means one line of error, with no warning or usage text around it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(access(dir.File("out").c_str(), F_OK), 0) << "nothing may be sent: " << c.edit.value;
    }
}

TEST(ToolInputRulesTest, TextsTooLongAndItemFiguresThatAreNoNumbersAreWarnedAbout) {
    TempDir dir;
    // A Chinese character takes two bytes in GBK: the twelve characters of 名称 make 24 bytes, cut
    // to ten characters, and the six of 开票人 make 12, cut to five.
    dir.Write("doc.json", Edited(BaseInvoice(), {{1, "名称", "一二三四五六七八九十一二"},
                                                  {1, "数量", "两个"},
                                                  {1, "单价", "6.25元"},
                                                  {0, "开票人", "欧阳中华人民"}})
                              .dump());
    const auto run = tooltest::RunTool(dir.path(), {"check", "doc.json", "--template", kFixed});
    // The whole error output is compared, so the order counts as well: values, then the row, then
    // the limits. The last warning appears because BaseInvoice sets none of the three limits.
    EXPECT_EQ(run.err,
              "invoice-print check: warning: doc.json: values \"开票人\" is 12 bytes in GBK; the record holds 10, so "
              "\"欧阳中华人\" is printed\n"
              "invoice-print check: warning: doc.json: row 1 \"名称\" is 24 bytes in GBK; the record holds 20, so "
              "\"一二三四五六七八九十\" is printed\n"
              "invoice-print check: warning: doc.json: row 1 \"数量\" \"两个\" is not a number; it is printed as written\n"
              "invoice-print check: warning: doc.json: row 1 \"单价\" \"6.25元\" is not a number; it is printed as "
              "written\n"
              "invoice-print check: warning: doc.json: no SingleInvoiceLimit (11), CumulativeLimit (12), "
              "InvoicesRemaining (14): the check reads a limit that is not set as 0 (amounts in fen)\n");
}

// The record holds these, but the example template's fields do not: the page would print a part.
// The invoice number and the total make the tax invoice, so print refuses them; the payee is a
// warning that says what is printed; a check, which prints nothing, warns about all three.
TEST(ToolInputRulesTest, IdentityValuesTheTemplateCutsAreRefusedAndOtherTextsWarnedAbout) {
    // The four copies make 56 characters, 112 bytes in GBK, of which the template prints the first
    // 43 characters.
    TempDir dir;
    std::string payee;
    for (int i = 0; i < 4; ++i) payee += "北京市海淀区示例商贸有限公司";
    // The item is raised together with the total, so that the two still agree and the refusal is
    // about the width alone.
    dir.Write("doc.json", Edited(BaseInvoice(), {{0, "机打号码", "4294967295"},
                                                  {0, "合计小写", "42949672.95"},
                                                  {1, "金额", "42949672.95"},
                                                  {0, "收款方名称", payee.c_str()}})
                              .dump());
    // Ten digits in a field of eight: the last two are lost and what remains still looks like a
    // valid number.
    const std::string number = "doc.json: values \"机打号码\" \"4294967295\" does not fit [发票号] of the template (列 = 38, "
                               "宽度 = 8, a line of 48 bytes), so \"42949672\" is printed\n";
    // The yuan sign takes two bytes in GBK and the digits with the point eleven, 13 in a field of
    // 12, so the last digit falls off.
    const std::string total = "doc.json: values \"合计小写\" \"￥42949672.95\" does not fit [合计小写] of the template (列 = "
                              "36, 宽度 = 12, a line of 48 bytes), so \"￥42949672.9\" is printed\n";
    const std::string payeeCut = "doc.json: values \"收款方名称\" \"" + payee +
                                 "\" does not fit [收款单位] of the template (列 = 12, 宽度 = 36, a line of 48 bytes), so "
                                 "\"北京市海淀区示例商贸有限公司北京市海淀区示例商贸有限公司北京市海淀区示例商贸有限公司北\" is printed\n";
    const auto print = tooltest::RunTool(dir.path(), {"print", "doc.json", "--template", kFixed});
    EXPECT_EQ(print.status, 2);
    // Warnings come before refusals, and both refusals are reported in one run, so a user sees all
    // that has to be changed.
    EXPECT_EQ(print.err, "invoice-print print: warning: " + payeeCut + "invoice-print print: " + number +
                             "invoice-print print: " + total);
    EXPECT_NE(access(dir.File("out").c_str(), F_OK), 0) << "nothing may be sent";
    const auto check = tooltest::RunTool(dir.path(), {"check", "doc.json", "--template", kFixed});
    // Looked for one by one, because this check also warns about the limits that BaseInvoice does
    // not set.
    for (const std::string &warning : {number, payeeCut, total}) {
        EXPECT_TRUE(Contains(check.err, "invoice-print check: warning: " + warning)) << warning << "in:\n" << check.err;
    }
    // The example invoice fits its template: not a word.
    const auto fits = tooltest::RunTool(dir.path(), {"check", SourcePath("examples/invoice.json"), "--template", kFixed});
    // Only the words about the width are excluded; other warnings about the example would not fail
    // this.
    EXPECT_EQ(fits.err.find("does not fit"), std::string::npos) << fits.err;
}

// A template whose element cuts the invoice number is named with the element and its width.
TEST(ToolInputRulesTest, ATemplateThatCutsTheInvoiceNumberIsNamedWithTheElement) {
    TempDir dir;
    std::string fixed = tooltest::ReadFile(kFixed);
    // Moving the column from 38 to 45 leaves 48 - 45 = 3 bytes of the line for eight digits, hence
    // the "000" below; at 38 the field ends at 46 and fits. The search text must match the
    // template byte for byte, with its GBK comment and CRLF line ends.
    const std::string from = Gbk("[发票号]\r\n; 8 位号码\r\n列 = 38\r\n"), to = Gbk("[发票号]\r\n; 8 位号码\r\n列 = 45\r\n");
    // Stops here if the example template has changed, since replace with npos as its position
    // would throw.
    ASSERT_NE(fixed.find(from), std::string::npos);
    fixed.replace(fixed.find(from), from.size(), to);
    dir.Write("cut.ini", fixed);
    dir.Write("doc.json", BaseInvoice().dump());
    const auto run = tooltest::RunTool(dir.path(), {"print", "doc.json", "--template", dir.File("cut.ini")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "invoice-print print: doc.json: values \"机打号码\" \"00012345\" does not fit [发票号] of the template "
                       "(列 = 45, 宽度 = 8, a line of 48 bytes), so \"000\" is printed\n");
    EXPECT_NE(access(dir.File("out").c_str(), F_OK), 0);
}

// Each missing identity value and a total other than the items' sum: refused on its own, with the
// option that prints the form anyway; with that option the invoice prints and the tool warns.
TEST(ToolInputRulesTest, MissingIdentityValuesAndAWrongTotalAreRefusedUnlessTheirOptionIsNamed) {
    // A case either takes a value out or changes one. 12.49 and 12.51 lie one fen to either side
    // of the sum 12.50, so a tolerance in the comparison would show up.
    const struct {
        const char *erase;  // a value taken out, or null
        Edit edit;          // or a change
        const char *option;
        std::string reason;
    } cases[] = {
        {"开票日期", {0, nullptr, nullptr}, "--allow-no-date",
         "the invoice has no values \"开票日期\": it would print as 2000/00/00 00:00"},
        {"税控码", {0, nullptr, nullptr}, "--allow-no-fiscal-code",
         "the invoice has no values \"税控码\": it would print as 0000 0000 0000 0000 0000"},
        {"机器号码", {0, nullptr, nullptr}, "--allow-no-machine-no",
         "the invoice has no values \"机器号码\": it would print as 000000000000"},
        {nullptr, {0, "合计小写", "12.49"}, "--allow-total-mismatch",
         "values \"合计小写\" \"12.49\" is not the sum of the items, 12.50"},
        {nullptr, {0, "合计小写", "12.51"}, "--allow-total-mismatch",
         "values \"合计小写\" \"12.51\" is not the sum of the items, 12.50"},
        {"合计小写", {0, nullptr, nullptr}, "--allow-total-mismatch",
         "the invoice has no values \"合计小写\" but the items add up to 12.50: it would print as 0.00"},
    };
    for (const auto &c : cases) {
        // A new directory per case: the allowed run creates "out", which the next case's refused
        // run must not find. For the same reason the refused run comes first.
        TempDir dir;
        Json document = BaseInvoice();
        if (c.erase != nullptr) document["values"].erase(c.erase);
        if (c.edit.key != nullptr) document = Edited(document, {c.edit});
        dir.Write("doc.json", document.dump());
        const auto refused = tooltest::RunTool(dir.path(), {"print", "doc.json", "--template", kFixed});
        EXPECT_EQ(refused.status, 2) << c.reason;
        // The same reason serves both runs. The refusal adds the option that lifts it, and with
        // that option the sentence returns as a warning.
        EXPECT_EQ(refused.err, "invoice-print print: doc.json: " + c.reason + "; print it anyway with " + c.option + "\n");
        EXPECT_NE(access(dir.File("out").c_str(), F_OK), 0) << c.reason;
        const auto allowed = tooltest::RunTool(dir.path(), {"print", "doc.json", "--template", kFixed, c.option});
        EXPECT_EQ(allowed.status, 0) << allowed.err;
        // Compared in full, so the option may not bring further warnings or silence this one.
        EXPECT_EQ(allowed.err, "invoice-print print: warning: doc.json: " + c.reason + "\n");
    }
}

// Consecutive numbers from 99999998 over four invoices reach 100000000, which the 8-digit field
// would print as 10000000 twice: refused before a byte is sent.
TEST(ToolInputRulesTest, ASplitWhoseNumbersOutgrowTheirFieldIsRefusedBeforeAnythingIsSent) {
    TempDir dir;
    Json document = BaseInvoice();
    document["values"]["机打号码"] = "99999998";
    document["rows"] = Json::array();
    // The form has six item rows, so twenty items make four invoices of 6, 6, 6 and 2.
    for (int i = 0; i < 20; ++i) document["rows"].push_back({{"名称", "笔"}, {"数量", "1"}, {"单价", "1.00"}, {"金额", "1.00"}});
    document["values"]["合计小写"] = "20.00";
    // The limits are in fen and far above the total of 2000 fen, and ten invoices remain, so the
    // number of rows alone decides the split.
    document["properties"] = {{"CopyMode", 2}, {"SingleInvoiceLimit", 100000}, {"CumulativeLimit", 10000000},
                              {"InvoicesRemaining", 10}};
    dir.Write("doc.json", document.dump());
    const auto check = tooltest::RunTool(dir.path(), {"check", "doc.json", "--template", kFixed});
    // The messages below say "of 4", so there is no point in going on if the division comes out
    // differently.
    ASSERT_TRUE(Contains(check.out, "invoices: 4\n")) << check.out;
    const auto split = tooltest::RunTool(dir.path(), {"print", "doc.json", "--template", kFixed, "--split"});
    EXPECT_EQ(split.status, 2);
    // The third invoice is the first whose number has nine digits. The two before it would fit,
    // yet they are not printed either: the numbers of the whole split are examined before the
    // first page.
    EXPECT_EQ(split.err,
              "invoice-print print: invoice 3 of 4 (机打号码 100000000), nothing was printed: doc.json: values \"机打号码\" "
              "\"100000000\" does not fit [发票号] of the template (列 = 38, 宽度 = 8, a line of 48 bytes), so "
              "\"10000000\" is printed\n");
    // No "printed:" line for the first two invoices either.
    EXPECT_EQ(split.out, "");
    EXPECT_NE(access(dir.File("out").c_str(), F_OK), 0) << "nothing may be sent";
    // From 99999996 the four numbers fit.
    document["values"]["机打号码"] = "99999996";
    dir.Write("doc.json", document.dump());
    // The fourth number is 99999999, the largest that eight digits can hold. The directory can be
    // used again because the refused split left nothing in it.
    const auto fits = tooltest::RunTool(dir.path(), {"print", "doc.json", "--template", kFixed, "--split"});
    EXPECT_EQ(fits.status, 0) << fits.err;
    EXPECT_TRUE(Contains(fits.out, "printed: invoice 4 of 4: 机打号码 99999999")) << fits.out;
}

// A summary whose ranges are reversed, whose amount has no invoices or that counts nothing.
TEST(ToolInputRulesTest, ASummaryThatContradictsItselfIsRefused) {
    // Equal ends of a range are accepted, one day or one invoice; only a start beyond the end is
    // refused. The cases with zero counts also set the amounts to 0, or the rule about an amount
    // without invoices would apply to them. One voided invoice (废票份数 1) is enough for the report
    // to count something.
    const struct {
        std::vector<Edit> edits;
        std::vector<std::string> allow;
        int status;
        std::string err;
    } cases[] = {
        {{{0, "开票起始时间", "20240401"}}, {}, 2,
         "invoice-print summary: doc.json: values \"开票起始时间\" \"20240401\" comes after values \"开票终止时间\" "
         "\"20240331\": the range is reversed\n"},
        {{{0, "开票起始时间", "20240331"}}, {}, 0, ""},
        {{{0, "发票起始号码", "126"}}, {}, 2,
         "invoice-print summary: doc.json: values \"发票起始号码\" \"126\" comes after values \"发票终止号码\" \"125\": "
         "the range is reversed\n"},
        {{{0, "发票起始号码", "125"}}, {}, 0, ""},
        {{{0, "退票份数", "0"}}, {}, 2,
         "invoice-print summary: doc.json: values \"退票金额\" is 120.00 but values \"退票份数\" counts no invoices\n"},
        {{{0, "正常开票份数", "0"}, {0, "退票份数", "0"}, {0, "废票份数", "0"}, {0, "正常开票金额", "0"}, {0, "退票金额", "0"}},
         {},
         2,
         "invoice-print summary: doc.json: the summary report counts no invoices (values \"正常开票份数\", values "
         "\"退票份数\" and values \"废票份数\" are 0 or missing); print it anyway with --allow-empty\n"},
        {{{0, "正常开票份数", "0"}, {0, "退票份数", "0"}, {0, "废票份数", "1"}, {0, "正常开票金额", "0"}, {0, "退票金额", "0"}},
         {},
         0,
         ""},
        {{{0, "正常开票份数", "0"}, {0, "退票份数", "0"}, {0, "废票份数", "0"}, {0, "正常开票金额", "0"}, {0, "退票金额", "0"}},
         {"--allow-empty"},
         0,
         "invoice-print summary: warning: doc.json: the summary report counts no invoices (values \"正常开票份数\", values "
         "\"退票份数\" and values \"废票份数\" are 0 or missing)\n"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        dir.Write("doc.json", Edited(BaseSummary(), c.edits).dump());
        std::vector<std::string> args = {"summary", "doc.json", "--template", kFixed};
        args.insert(args.end(), c.allow.begin(), c.allow.end());
        const auto run = tooltest::RunTool(dir.path(), args);
        EXPECT_EQ(run.status, c.status) << c.err << run.err;
        // An empty expectation is a claim too: the accepted summaries must print without a
        // warning.
        EXPECT_EQ(run.err, c.err);
        // Ties the directory to the status both ways: a refused summary leaves none, and an
        // accepted one must have written its capture.
        EXPECT_EQ(access(dir.File("out").c_str(), F_OK) == 0, c.status == 0) << c.err;
    }
}

// Both documents share one directory, so the two refused prints must come before the allowed one,
// which creates "out".
TEST(ToolInputRulesTest, AnInvoiceWithoutItemsOrNumberIsPrintedOnlyWhenAllowed) {
    TempDir dir;
    Json empty = BaseInvoice();
    // The total of 12.50 stays although no item adds up to it; --allow-empty alone is enough to
    // print this document.
    empty.erase("rows");
    dir.Write("empty.json", empty.dump());
    Json unnumbered = BaseInvoice();
    unnumbered["values"].erase("机打号码");
    dir.Write("unnumbered.json", unnumbered.dump());

    const auto refused = tooltest::RunTool(dir.path(), {"print", "empty.json", "--template", kFixed});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "invoice-print print: empty.json: the invoice has no items (\"rows\"); print it anyway with "
              "--allow-empty\n");
    const auto noNumber = tooltest::RunTool(dir.path(), {"print", "unnumbered.json", "--template", kFixed});
    EXPECT_EQ(noNumber.status, 2);
    EXPECT_TRUE(Contains(noNumber.err, "the invoice has no number (values \"机打号码\")")) << noNumber.err;
    // Checked once for both refused prints above.
    EXPECT_NE(access(dir.File("out").c_str(), F_OK), 0);

    const auto allowed = tooltest::RunTool(dir.path(), {"print", "empty.json", "--template", kFixed, "--allow-empty"});
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_TRUE(Contains(allowed.out, "printed: invoice")) << allowed.out;
}

// The shared table of values (tests/data/rule-cases.tsv), as a person meets it in a document:
// each refused value ends the command with status 2 and its reason as the one error line; an
// accepted one passes the rules, and a warned one is warned about in the same words.
TEST(ToolInputRulesTest, TheSharedTableOfValuesReadsAsInEveryOtherInterface) {
    // A line of the table has seven fields parted by tabs. Used here are the kind of document, the
    // row (0 for values), the key, the value, the outcome and, last, the reason; the sixth field
    // is not read.
    std::ifstream in(SourcePath("tests/data/rule-cases.tsv"));
    std::string line;
    // Keeps a started tool together with what is needed to judge it later. The directory is held
    // by pointer, so the Run can move into the vector while the tool is still working in it.
    struct Run {
        std::string line, outcome, reason, command;
        std::unique_ptr<TempDir> dir;
        tooltest::ToolProcess process;
    };
    std::vector<Run> runs;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream stream(line);
        for (std::string field; std::getline(stream, field, '\t');) f.push_back(field);
        // getline gives no last field when the line ends in a tab, so a row with an empty reason
        // would have six fields; this adds the seventh.
        if (line.back() == '\t') f.emplace_back();
        ASSERT_EQ(f.size(), 7u) << line;
        const int row = std::stoi(f[1]);
        // A key no document reads, and the rows of a summary, are not the rules' (the reader warns).
        if (f[2] == "备注" || (f[0] == "summary" && row > 0)) continue;
        std::string value;
        for (size_t i = 0; i < f[3].size(); ++i) {
            // "<hh>" in the table stands for the byte with that hex code, so "<09>" becomes a tab,
            // which could not be written plainly between tabs. Any other "<" is kept as it is. The
            // i += 3 and the loop's own step pass over the four characters.
            if (f[3][i] == '<' && i + 3 < f[3].size() && f[3][i + 3] == '>') {
                value += static_cast<char>(std::stoi(f[3].substr(i + 1, 2), nullptr, 16));
                i += 3;
            } else {
                value += f[3][i];
            }
        }
        Run run;
        run.line = line;
        run.outcome = f[4];
        run.reason = f[6];
        // Invoice values go through check and not print, so accepted ones are judged without
        // printing a page.
        run.command = f[0] == "summary" ? "summary" : "check";
        run.dir = std::make_unique<TempDir>();
        const Json base = f[0] == "summary" ? BaseSummary() : BaseInvoice();
        // The pointers into f and value are valid only during this pass of the loop, which is
        // enough because Edited copies the texts before the document is written.
        run.dir->Write("doc.json", Edited(base, {{row, f[2].c_str(), value.c_str()}}).dump());
        run.process = tooltest::StartTool(run.dir->path(), {run.command, "doc.json", "--template", kFixed});
        runs.push_back(std::move(run));
    }
    // If the table were missing or nearly empty, the loops would have little to do and the test
    // would pass without testing; this stops it.
    ASSERT_GT(runs.size(), 80u);
    // By now all the tools have been started, so waiting for them in order costs little more than
    // the slowest one.
    for (Run &run : runs) {
        const auto result = tooltest::FinishTool(run.process);
        const std::string error = "invoice-print " + run.command + ": doc.json: ";
        if (run.outcome == "refused") {
            EXPECT_EQ(result.status, 2) << run.line << "\n" << result.err;
            EXPECT_TRUE(Contains(result.err, error + run.reason + "\n")) << run.line << "\n" << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << run.line << "\n" << result.err;
        } else {
            // Any status but 2 will do: the table says that the value is not refused, not what the
            // check concludes about the invoice.
            EXPECT_NE(result.status, 2) << run.line << "\n" << result.err;
            // A warning has "warning: " between the command and the file name, so this prefix
            // matches refusals only.
            EXPECT_FALSE(Contains(result.err, error)) << run.line << "\n" << result.err;
            if (run.outcome == "warned") {
                EXPECT_TRUE(Contains(result.err, "invoice-print " + run.command + ": warning: doc.json: " + run.reason + "\n"))
                    << run.line << "\n" << result.err;
            }
        }
    }
}

// The records hold 100 items: a 101st row would be dropped from the paper, so it is refused.
TEST(ToolInputRulesTest, RowsPastTheHundredthAreRefused) {
    // Both sides of the limit: 100 rows must still be taken, 101 must not.
    for (int rows : {100, 101}) {
        TempDir dir;
        Json document = BaseInvoice();
        document["rows"] = Json::array();
        for (int i = 0; i < rows; ++i) document["rows"].push_back({{"名称", "笔"}, {"金额", "1.00"}});
        // With items of 1.00 the total is the number of rows, 100.00 or 101.00, so the sum agrees
        // and only the count can be at fault.
        document["values"]["合计小写"] = std::to_string(rows) + ".00";
        dir.Write("doc.json", document.dump());
        const auto check = tooltest::RunTool(dir.path(), {"check", "doc.json", "--template", kFixed});
        const bool refused = Contains(check.err, "doc.json: the document has 101 rows; ");
        // Compared as two truths, so that the case of 100 rows fails if the refusal comes too
        // early and the case of 101 fails if it does not come; the status must agree with the
        // message.
        EXPECT_EQ(refused, rows > 100) << check.err;
        EXPECT_EQ(check.status == 2, rows > 100) << check.err;
    }
}

}  // namespace
}  // namespace invoiceprint
