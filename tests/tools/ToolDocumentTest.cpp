// The JSON form of documents: what it accepts, how it names properties, what it warns about.
#include <gtest/gtest.h>

#include <string>

#include "documents/HostDocument.h"
#include "TextCodec.h"

namespace invoiceprint {
namespace {

// Calls ParseHostDocument directly on JSON texts, without running the tool, and checks what it
// hands back: the filled document, its warnings and the error text. Expected names and texts are
// written here in UTF-8 and turned into GBK by this helper, because the parsed document holds GBK
// bytes. Accepted input is compared pair by pair in file order, while refused input is judged by a
// fragment of its message and by the file name in front of it.
std::string Gbk(const std::string &utf8) {
    std::string gbk, error;
    EXPECT_TRUE(Utf8ToGbk(utf8, &gbk, &error)) << error;
    return gbk;
}

TEST(ToolDocumentTest, ReadsValuesRowsAndPropertiesInFileOrder) {
    HostDocument document;
    std::string error;
    ASSERT_TRUE(ParseHostDocument(R"({
        "values": {"开票人": "张三", "机打号码": 12345},
        "rows": [{"名称": "笔", "金额": "3.50"}, {}],
        "properties": {"2": 3, "CopyMode": 2, "NotReimbursable": true}
    })", "doc.json", DocumentKind::Invoice, &document, &error)) << error;
    ASSERT_EQ(document.values.size(), 2u);
    EXPECT_EQ(document.values[0], std::make_pair(Gbk("开票人"), Gbk("张三")));
    // A whole JSON number arrives as its digits, so 12345 equals the text "12345"; one with a
    // fraction is refused, as the 1.5 case further down shows.
    EXPECT_EQ(document.values[1], std::make_pair(Gbk("机打号码"), std::string("12345")));
    ASSERT_EQ(document.rows.size(), 2u);
    EXPECT_EQ(document.rows[0][1], std::make_pair(Gbk("金额"), std::string("3.50")));
    EXPECT_TRUE(document.rows[1].empty());
    // Keys may be index numbers or names: "2" stays 2, CopyMode becomes 1 and NotReimbursable 0,
    // and true is stored as 1. The pairs keep file order and are not sorted by index.
    EXPECT_EQ(document.properties, (std::vector<std::pair<int, int>>{{2, 3}, {1, 2}, {0, 1}}));
    EXPECT_TRUE(document.warnings.empty());
}

TEST(ToolDocumentTest, WarnsAboutWhatTheKindDoesNotRead) {
    HostDocument document;
    std::string error;
    ASSERT_TRUE(ParseHostDocument(R"({"values": {"开票仁": "x"}, "rows": [{"名": "y"}],
                                      "properties": {"IsRefund": 1}})",
                                  "s.json", DocumentKind::Summary, &document, &error));
    // Parsing still succeeds. The indexes below also fix the order of the warnings: the value key
    // first, then the rows, then the property.
    ASSERT_EQ(document.warnings.size(), 4u);
    EXPECT_NE(document.warnings[0].find("\"开票仁\" is not read by a summary document"), std::string::npos);
    EXPECT_NE(document.warnings[2].find("rows are not read"), std::string::npos);
    EXPECT_NE(document.warnings[3].find("\"IsRefund\" is not read by a summary document"), std::string::npos);
}

// The reader keeps every row; the library's validation refuses those its records cannot hold
// (ToolInputRulesTest).
TEST(ToolDocumentTest, KeepsRowsAfterTheHundredthForTheValidationToCount) {
    std::string rows;
    for (int i = 0; i < 101; ++i) rows += std::string(i ? "," : "") + R"({"名称": "x"})";
    HostDocument document;
    std::string error;
    ASSERT_TRUE(ParseHostDocument("{\"rows\": [" + rows + "]}", "c.json", DocumentKind::Check, &document, &error));
    EXPECT_EQ(document.rows.size(), 101u);
    EXPECT_TRUE(document.warnings.empty());
}

TEST(ToolDocumentTest, RefusesWhatTheLibraryWouldMisread) {
    // Byte positions count UTF-8 bytes from 0: the euro sign converts and takes three, so the won
    // sign is at byte 3; 单价 and a space take 6 + 1, so the yen sign is at byte 7. The two large
    // CopyMode values are 2^32 and 2^64 - 1, which would turn into 0 and -1 if cut to 32 bits.
    const struct {
        const char *json;
        const char *reason;
    } cases[] = {
        {"[1, 2]", "expected a JSON object"},
        {R"({"value": {}})", "\"value\": unknown member"},
        {R"({"values": {"合计小写": 1.5}})", "write amounts and numbers with a fraction as text"},
        {R"({"values": {"开票人": null}})", "expected a text, found null"},
        {R"({"rows": {"名称": "x"}})", "rows: expected an array"},
        {R"({"properties": {"21": 1}})", "property \"21\": no such property"},
        {R"({"properties": {"CopyMode": 4294967296}})", "does not fit a 32-bit integer"},
        {R"({"properties": {"CopyMode": 18446744073709551615}})", "does not fit a 32-bit integer"},
        {R"({"properties": {"CopyMode": "2"}})", "expected an integer, found string"},
        {"{\"values\": {\"a\": \"\xff\"}}", "not valid JSON"},
        {R"({"values": {"a": 1e9999}})", "not valid JSON"},
        {"{\"values\": {\"a\": \"\xe2\x82\xac\xe2\x82\xa9\"}}", "\"₩\" at byte 3 has no GBK code"},
        {R"({"values": {"合计小写": "¥12.50"}})", "\"¥\" at byte 0 has no GBK code; an amount takes no currency sign: write \"12.50\""},
        {R"({"values": {"备注": "单价 ¥12.50/件"}})", "\"¥\" at byte 7 has no GBK code; write the yuan sign as \"￥\" (U+FFE5)"},
        {R"({"values": {"开票人": "甲", "开票人": "乙"}})", "the key \"开票人\" is given twice in one object"},
        {R"({"rows": [{"名称": "笔", "名称": "纸"}]})", "the key \"名称\" is given twice"},
        {R"({"values": {"a": 1e9999}})", "not valid JSON: number overflow parsing '1e9999'"},
    };
    for (const auto &c : cases) {
        HostDocument document;
        std::string error;
        EXPECT_FALSE(ParseHostDocument(c.json, "d.json", DocumentKind::Invoice, &document, &error)) << c.json;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << ": " << error;
        // rfind from position 0 can match only at the very start, so this demands the file name as
        // a prefix.
        EXPECT_EQ(error.rfind("d.json: ", 0), 0u) << error;
        EXPECT_EQ(error.find("json.exception"), std::string::npos) << "the JSON library's own names: " << error;
    }
}

}  // namespace
}  // namespace invoiceprint
