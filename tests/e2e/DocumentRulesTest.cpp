// The document rules for C++ hosts: the built library loaded with dlopen, its rules object made by
// the exported CreateInvoicePrintRules, the shared table of values (tests/data/rule-cases.tsv) and
// the validation of whole documents against the example template.
#include "invoiceprint/InvoicePrintRules.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/GoldenDocuments.h"
#include "e2e/LoadedLibrary.h"

namespace {

using golden::Document;
using golden::Gbk;

// Looks the name up in the already loaded library and casts the address to Fn. Nothing checks that
// Fn matches the real signature, so the caller must pair the name with its own function type. A
// name that is not found gives null, which SetUp tests before it calls anything.
template <typename Fn>
Fn Symbol(const char *name) {
    return reinterpret_cast<Fn>(dlsym(e2e::Library(), name));
}

// One line of the table: kind, row, key and value are the input, while outcome, read and reason
// are the expected answer. outcome is 0 for refused, 1 for accepted and 2 for warned. line keeps
// the raw text so that a failure can show which case it was.
struct RuleCase {
    int kind = 0, row = 0, outcome = 0;
    std::string key, value, read, reason, line;
};

// <NN> in the table is the byte 0xNN.
std::string Decoded(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound makes sure the closing bracket exists before it is read: in "<1B>" it is at
        // index 3 of 4. A lone '<' that does not fit the pattern is copied as it stands.
        if (text[i] == '<' && i + 3 < text.size() && text[i + 3] == '>') {
            // std::stoi throws when the text between the brackets does not start as a hexadecimal
            // number, so a typing error in the table ends the test instead of passing as text.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // With the loop's own step this passes all four characters of the mark.
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<RuleCase> ReadTable() {
    // A file that cannot be opened yields no lines and so an empty vector; the size check in the
    // test that uses the table turns that into a failure.
    std::ifstream in(std::string(IP_SOURCE_DIR) + "/tests/data/rule-cases.tsv");
    std::vector<RuleCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream stream(line);
        for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
        // std::getline gives no field after a final tab: "a\tb\t" splits into two fields. The
        // empty last one, a case without a reason, is put back here so that the count still comes
        // to seven.
        if (line.back() == '\t') fields.emplace_back();
        // ASSERT cannot be used in a function that returns a value, so a malformed line is
        // reported here and then skipped by the next line.
        EXPECT_EQ(fields.size(), 7u) << line;
        if (fields.size() != 7) continue;
        RuleCase c;
        // Words other than "invoice" and "check" all become kind 2, so a misspelt kind is not
        // noticed here. The outcome below works the same way: what is neither "accepted" nor
        // "warned" counts as refused.
        c.kind = fields[0] == "invoice" ? 0 : fields[0] == "check" ? 1 : 2;
        c.row = std::stoi(fields[1]);
        c.key = fields[2];
        c.value = Decoded(fields[3]);
        c.outcome = fields[4] == "accepted" ? 1 : fields[4] == "warned" ? 2 : 0;
        c.read = Decoded(fields[5]);
        c.reason = fields[6];
        c.line = line;
        cases.push_back(c);
    }
    return cases;
}

// Gives each test its own printer and rules object from the loaded library. The rules judge values
// alone, but Validate also takes the printer, whose loaded template supplies the field widths.
// Tests that validate therefore call LoadFixed first.
class DocumentRulesTest : public testing::Test {
protected:
    void SetUp() override {
        auto createPrinter = Symbol<CreateInvoicePrintFn>("CreateInvoicePrint");
        auto createRules = Symbol<CreateInvoicePrintRulesFn>(INVOICEPRINT_RULES_FACTORY_SYMBOL);
        // A fatal failure here skips the test body but not TearDown, which is why both members
        // start as null and are tested before they are released.
        ASSERT_NE(createPrinter, nullptr) << dlerror();
        ASSERT_NE(createRules, nullptr) << dlerror();
        printer = createPrinter();
        rules = createRules();
        ASSERT_NE(printer, nullptr);
        ASSERT_NE(rules, nullptr);
    }
    void TearDown() override {
        if (rules != nullptr) rules->Release();
        if (printer != nullptr) printer->Release();
    }

    void LoadFixed() {
        const std::string path = std::string(IP_SOURCE_DIR) + "/examples/invoice-fixed.ini";
        // The command takes its text as an address in an integer parameter, so path must stay
        // alive until the call returns. The result 1 means the template was loaded.
        ASSERT_EQ(printer->ExecuteCommand(InvoicePrintLoadTemplate, reinterpret_cast<intptr_t>(path.c_str()), 0), 1);
    }

    // "rule key row E|W" of every finding of the last validation.
    std::vector<std::string> Findings() {
        // Builds one comparable line for each finding, such as "total 合计小写 0 E". Row 0 stands for
        // the document itself and rows count from 1. A finding without a key leaves two spaces in
        // a row, as in "rows  0 E".
        std::vector<std::string> out;
        for (int i = 0; i < rules->GetFindingCount(); ++i) {
            out.push_back(std::string(rules->GetFindingRule(i)) + " " + rules->GetFindingKeyUtf8(i) + " " +
                          std::to_string(rules->GetFindingRow(i)) + " " + (rules->IsFindingError(i) ? "E" : "W"));
        }
        return out;
    }

    IInvoicePrint *printer = nullptr;
    IInvoicePrintRules *rules = nullptr;
};

// Sends each case through four routes: checked or stored, in UTF-8 or in GBK. The checks inside
// the loop are not fatal, so one run reports all the cases that differ.
TEST_F(DocumentRulesTest, TheSharedTableReadsTheSameInEveryFormOfTheInterface) {
    const std::vector<RuleCase> cases = ReadTable();
    // Without a lower limit a missing or shortened table would let the loop pass with little or
    // nothing checked.
    ASSERT_GT(cases.size(), 80u);
    for (const RuleCase &c : cases) {
        EXPECT_EQ(rules->CheckValueUtf8(c.kind, c.row, c.key.c_str(), c.value.c_str()), c.outcome) << c.line;
        // GetValueUtf8 and GetReasonUtf8 answer for the latest check, so they have to be read
        // before the GBK call below replaces that result.
        EXPECT_EQ(rules->GetValueUtf8(), c.read) << c.line;
        EXPECT_EQ(rules->GetReasonUtf8(), c.reason) << c.line;
        // The GBK form: the same verdict in GBK.
        EXPECT_EQ(rules->CheckValue(c.kind, c.row, Gbk(c.key).c_str(), Gbk(c.value).c_str()), c.outcome) << c.line;
        EXPECT_EQ(rules->GetValue(), Gbk(c.read)) << c.line;
        EXPECT_EQ(rules->GetReason(), Gbk(c.reason)) << c.line;
        // Storing: the same answer, and the document holds the value only when it is not refused.
        Document document(printer->CreateInvoiceData());
        // Row 0 addresses the document's own values and any other row a line item. The item is
        // filled before it is added, so its row number has to be passed along with it.
        if (c.row == 0) {
            EXPECT_EQ(rules->SetValueUtf8(document.get(), c.kind, c.key.c_str(), c.value.c_str()), c.outcome) << c.line;
            EXPECT_EQ(rules->SetValue(document.get(), c.kind, Gbk(c.key).c_str(), Gbk(c.value).c_str()), c.outcome);
        } else {
            IPrintRow *row = document->NewRow();
            EXPECT_EQ(rules->SetRowValueUtf8(row, c.row, c.kind, c.key.c_str(), c.value.c_str()), c.outcome) << c.line;
            EXPECT_EQ(rules->SetRowValue(row, c.row, c.kind, Gbk(c.key).c_str(), Gbk(c.value).c_str()), c.outcome);
            // The row is added even when its value was refused, and nothing here releases it
            // afterwards.
            document->AddRow(row);
        }
        // The last call was the GBK setter, so this also shows that its reason can be read in
        // UTF-8.
        EXPECT_EQ(rules->GetReasonUtf8(), c.reason) << c.line;
    }
}

// What is stored through the rules is the accepted form: validated, it gives no finding of form.
TEST_F(DocumentRulesTest, AValueSetThroughTheRulesIsStoredInItsAcceptedForm) {
    LoadFixed();
    Document document(printer->CreateInvoiceData());
    golden::FillExampleInvoice(document);
    // Clear must drop both the values and the rows of the example. The first value of a key
    // counts, so a leftover value would hide the ones set below, and leftover rows would break the
    // total of 3.50.
    document->Clear();
    const struct {
        const char *key, *value;
    } values[] = {{"机打号码", " 00012345 "}, {"开票日期", "2010-04-06 09:05"}, {"机器号码", "123456789012"},
                  {"税控码", "1234567890"},   {"合计小写", "3.5"}};
    for (const auto &v : values) EXPECT_EQ(rules->SetValueUtf8(document.get(), 0, v.key, v.value), 1) << v.key;
    IPrintRow *row = document->NewRow();
    // The blank before 3.50 is removed on storing. The row then adds up to the 3.5 set as the
    // total, so no finding about the total can arise.
    EXPECT_EQ(rules->SetRowValueUtf8(row, 1, 0, "金额", " 3.50"), 1);
    document->AddRow(row);
    EXPECT_EQ(rules->Validate(printer, document.get(), 0, 0), 0);
    EXPECT_EQ(Findings(), std::vector<std::string>{});
    // The same texts stored as written are read otherwise: each is an error that says what to store
    // ("3.5" is read as it stands).
    Document raw(printer->CreateInvoiceData());
    // Set writes straight into the document and bypasses the rules, so the blanks, the separators
    // and the missing leading zeros stay in the stored text.
    for (const auto &v : values) raw.Set(v.key, v.value);
    raw.AddItem("笔", "1", "3.50", "3.50");
    // Validate returns the number of errors. Four of the five values are read differently from how
    // they are stored; the total "3.5" is not, and it still equals the row's 3.50.
    EXPECT_EQ(rules->Validate(printer, raw.get(), 0, 0), 4);
    EXPECT_EQ(std::string(rules->GetFindingReasonUtf8(1)),
              "values \"机器号码\": \"123456789012\" is stored as written, which the record reads otherwise: store "
              "\"0000123456789012\" (set the value through the rules)");
}

// Each case changes the example in one respect and lists the exact findings in their order, so an
// extra finding fails as surely as a missing one.
TEST_F(DocumentRulesTest, TheValidationRefusesWhatWouldPrintAWrongTaxInvoice) {
    LoadFixed();
    const struct {
        const char *what;
        std::vector<std::pair<const char *, const char *>> values;  // set over the example's (first counts)
        const char *dropped;                                         // a value left out, or null
        // Bits that lower one kind of error each to a warning. The finding stays in the list, with
        // W in place of E.
        int relax;
        std::vector<std::string> findings;
    } cases[] = {
        {"the example", {}, nullptr, 0, {}},
        {"the largest number of the field", {{"机打号码", "99999999"}}, nullptr, 0, {}},
        {"a number one past it", {{"机打号码", "100000000"}}, nullptr, 0, {"fit 机打号码 0 E"}},
        {"no issue date", {}, "开票日期", 0, {"no-date 开票日期 0 E"}},
        {"no issue date, relaxed", {}, "开票日期", InvoicePrintAllowNoIssueDate, {"no-date 开票日期 0 W"}},
        {"no fiscal code", {}, "税控码", 0, {"no-fiscal-code 税控码 0 E"}},
        {"no fiscal code, relaxed", {}, "税控码", InvoicePrintAllowNoFiscalCode, {"no-fiscal-code 税控码 0 W"}},
        {"no machine number", {}, "机器号码", 0, {"no-machine-no 机器号码 0 E"}},
        {"no machine number, relaxed", {}, "机器号码", InvoicePrintAllowNoMachineNo, {"no-machine-no 机器号码 0 W"}},
        {"another relax bit does not", {}, "机器号码", InvoicePrintAllowNoFiscalCode, {"no-machine-no 机器号码 0 E"}},
        {"no number", {}, "机打号码", 0, {"empty 机打号码 0 E"}},
        {"no number, relaxed", {}, "机打号码", InvoicePrintAllowEmpty, {"empty 机打号码 0 W"}},
        {"a fen short", {{"合计小写", "1234.55"}}, nullptr, 0, {"total 合计小写 0 E"}},
        {"a fen over", {{"合计小写", "1234.57"}}, nullptr, 0, {"total 合计小写 0 E"}},
        {"a fen over, relaxed", {{"合计小写", "1234.57"}}, nullptr, InvoicePrintAllowTotalMismatch, {"total 合计小写 0 W"}},
        {"no total", {}, "合计小写", 0, {"total 合计小写 0 E"}},
        {"a machine number of 13 digits", {{"机器号码", "0001234567890123"}}, nullptr, 0, {"fit 机器号码 0 E"}},
        {"a machine number of 12 digits", {{"机器号码", "0000999999999999"}}, nullptr, 0, {}},
        {"an issuer cut to its field", {{"开票人", "欧阳中华人a"}}, nullptr, 0, {"length 开票人 0 W"}},
        {"a refused amount", {{"合计小写", "1,234.56"}}, nullptr, 0, {"form 合计小写 0 E"}},
        {"a control byte", {{"付款方名称", "个\x1B人"}}, nullptr, 0, {"control 付款方名称 0 E"}},
    };
    for (const auto &c : cases) {
        Document document(printer->CreateInvoiceData());
        // These go in before the example because a later value of the same key is ignored: with
        // "1234.55" set first, the example's "1234.56" has no effect.
        for (const auto &v : c.values) document.Set(v.first, v.second);
        Document example(printer->CreateInvoiceData());
        golden::FillExampleInvoice(example);
        // The example's values after the case's own (the first value of a key counts).
        golden::FillExampleInvoice(document);
        // A key cannot be taken out once the example is filled in, so the document is cleared and
        // rebuilt without the dropped one.
        if (c.dropped != nullptr) {
            document->Clear();
            for (const auto &v : c.values) document.Set(v.first, v.second);
            Document full(printer->CreateInvoiceData());
            // keys and values are parallel arrays of nine, the bound of the loop below. They
            // repeat FillExampleInvoice, as do the four items, so a change to the example must be
            // made here too.
            const char *keys[] = {"机打号码", "机器号码", "收款方名称", "税号", "开票日期", "开票人", "付款方名称", "合计小写", "税控码"};
            const char *values[] = {"00012345", "0000123456789012", "示例市海河区晨光文具用品经营部", "110108123456789",
                                    "201004060905", "收银01", "个人", "1234.56", "12345678900000000042"};
            for (size_t k = 0; k < 9; ++k) {
                if (std::string(keys[k]) != c.dropped) document.Set(keys[k], values[k]);
            }
            // The amounts 250.00, 360.00, 24.56 and 600.00 add up to the total 1234.56, so the
            // only finding left is the one about the dropped value.
            document.AddItem("办公用纸A4", "10", "25.00", "250.00");
            document.AddItem("墨盒(黑色)", "2", "180.00", "360.00");
            document.AddItem("订书机", "1", "24.56", "24.56");
            document.AddItem("文件柜(三层,带锁)", "1", "600.00", "600.00");
        }
        int errors = 0;
        // The expected error count comes from the last letter of each finding. Warnings add
        // nothing, because Validate counts errors only: the relaxed cases return 0 and still list
        // their W.
        for (const std::string &f : c.findings) errors += f.back() == 'E' ? 1 : 0;
        EXPECT_EQ(rules->Validate(printer, document.get(), InvoicePrintInvoiceDocument, c.relax), errors) << c.what;
        EXPECT_EQ(Findings(), c.findings) << c.what;
    }
}

// Both sides of the total's field: ￥9999999.99 is the field's twelve bytes, ￥10000000.00 one more.
TEST_F(DocumentRulesTest, TheTotalIsRefusedWhenItsFieldCutsIt) {
    LoadFixed();
    for (const std::string amount : {"9999999.99", "10000000.00"}) {
        Document document(printer->CreateInvoiceData());
        golden::FillExampleInvoice(document);
        document->Clear();
        document.Set("机打号码", "1");
        document.Set("开票日期", "201004060905");
        document.Set("机器号码", "0000123456789012");
        document.Set("税控码", "00000000000000000001");
        document.Set("合计小写", amount);
        // The single item carries the same amount as the total, so the sums agree and only the
        // width of the field can give a finding.
        document.AddItem("大件", "1", amount, amount);
        // The sign ￥ takes two bytes in GBK. With the 10 characters of "9999999.99" that makes 12,
        // which fits, and with the 11 of "10000000.00" it makes 13, so the last digit is cut.
        const bool cut = amount == "10000000.00";
        EXPECT_EQ(rules->Validate(printer, document.get(), 0, 0), cut ? 1 : 0) << amount;
        if (cut) {
            EXPECT_EQ(std::string(rules->GetFindingReasonUtf8(0)),
                      "values \"合计小写\" \"￥10000000.00\" does not fit [合计小写] of the template (列 = 36, 宽度 = 12, a "
                      "line of 48 bytes), so \"￥10000000.0\" is printed");
        }
    }
}

TEST_F(DocumentRulesTest, RowsBeyondTheRecordsAndControlBytesInARowAreErrors) {
    LoadFixed();
    // The two sides of the limit: 100 rows must pass and 101 must give the error.
    for (int rows : {100, 101}) {
        Document document(printer->CreateInvoiceData());
        document.Set("机打号码", "1");
        document.Set("开票日期", "201004060905");
        document.Set("机器号码", "0000000000000001");
        document.Set("税控码", "00000000000000000001");
        // Each row costs 1.00, so the total is the number of rows and stays right on both sides of
        // the limit.
        document.Set("合计小写", std::to_string(rows) + ".00");
        for (int i = 0; i < rows; ++i) document.AddItem("笔", "1", "1.00", "1.00");
        if (document->GetRowCount() != rows) continue;  // a library that refuses the 101st row holds none
        rules->Validate(printer, document.get(), 0, 0);
        const std::vector<std::string> findings = Findings();
        bool rowsError = false;
        // The key is empty, hence the two spaces. Only this finding is looked for; others would
        // not fail the loop.
        for (const std::string &f : findings) rowsError = rowsError || f == "rows  0 E";
        EXPECT_EQ(rowsError, rows > 100) << rows;
    }
    Document document(printer->CreateInvoiceData());
    golden::FillExampleInvoice(document);
    // The example has four items, so this one is row 5. Its amount of 0.00 leaves the total of
    // 1234.56 correct.
    document.AddItem("墨\n盒", "1", "0.00", "0.00");
    EXPECT_EQ(rules->Validate(printer, document.get(), 0, 0), 1);
    EXPECT_EQ(Findings(), std::vector<std::string>{"control 名称 5 E"});
    // The byte position counts from 0 in GBK, where 墨 fills bytes 0 and 1 and the line feed is
    // byte 2. The same text in UTF-8 would put it at 3.
    EXPECT_EQ(std::string(rules->GetFindingReasonUtf8(0)),
              "row 5 \"名称\": \"墨\\x0A盒\" holds the control byte 0x0A at byte 2, which the printer would take as a "
              "command: write printed texts without bytes below 0x20 and 0x7F");
}

TEST_F(DocumentRulesTest, ASummaryIsHeldToItsCountsAmountsAndRanges) {
    LoadFixed();
    // The example covers 20100401 to 20100430 and the numbers 1001 to 1100, so a start equal to
    // the end is still accepted and one step past it is reversed. The case of one number keeps the
    // 100 counted invoices and gives no finding: the counts are not compared with the number
    // range.
    const struct {
        const char *what;
        std::vector<std::pair<const char *, const char *>> values;  // before the example's
        int relax;
        std::vector<std::string> findings;
    } cases[] = {
        {"the example", {}, 0, {}},
        {"a period of one day", {{"开票起始时间", "20100430"}}, 0, {}},
        {"a reversed period", {{"开票起始时间", "20100501"}}, 0, {"range 开票起始时间 0 E"}},
        {"one invoice number", {{"发票起始号码", "1100"}}, 0, {}},
        {"reversed numbers", {{"发票起始号码", "1101"}}, 0, {"range 发票起始号码 0 E"}},
        {"a refund amount without refunds", {{"退票份数", "0"}}, 0, {"range 退票金额 0 E"}},
        {"a refused count", {{"退票份数", "-1"}}, 0, {"form 退票份数 0 E"}},
        {"nothing counted",
         {{"正常开票份数", "0"}, {"退票份数", "0"}, {"废票份数", "0"}, {"正常开票金额", "0"}, {"退票金额", "0"}},
         0,
         {"empty  0 E"}},
        {"nothing counted, relaxed",
         {{"正常开票份数", "0"}, {"退票份数", "0"}, {"废票份数", "0"}, {"正常开票金额", "0"}, {"退票金额", "0"}},
         InvoicePrintAllowEmpty,
         {"empty  0 W"}},
        {"one void invoice",
         {{"正常开票份数", "0"}, {"退票份数", "0"}, {"废票份数", "1"}, {"正常开票金额", "0"}, {"退票金额", "0"}},
         0,
         {}},
    };
    for (const auto &c : cases) {
        Document document(printer->CreateSummaryData());
        for (const auto &v : c.values) document.Set(v.first, v.second);
        // Filled in after the case's own values, which therefore win over the example's.
        golden::FillExampleSummary(document, 0);
        int errors = 0;
        for (const std::string &f : c.findings) errors += f.back() == 'E' ? 1 : 0;
        EXPECT_EQ(rules->Validate(printer, document.get(), InvoicePrintSummaryDocument, c.relax), errors) << c.what;
        EXPECT_EQ(Findings(), c.findings) << c.what;
    }
    // No period: an error unless the host says the report is printed without one.
    Document document(printer->CreateSummaryData());
    // One counted invoice keeps the finding "empty" away, so the two missing dates are all that is
    // reported.
    document.Set("正常开票份数", "1");
    EXPECT_EQ(rules->Validate(printer, document.get(), InvoicePrintSummaryDocument, 0), 2);
    EXPECT_EQ(Findings(), (std::vector<std::string>{"no-date 开票起始时间 0 E", "no-date 开票终止时间 0 E"}));
    // The bit that excuses a missing issue date on an invoice excuses both ends of the period
    // here. The result 0 says that no errors remain, not that there are no findings.
    EXPECT_EQ(rules->Validate(printer, document.get(), InvoicePrintSummaryDocument, InvoicePrintAllowNoIssueDate), 0);
}

}  // namespace
