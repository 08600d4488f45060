// What the reader tells a handler, line by line: the calls and their line numbers for a text
// with every kind of line and line end, and for texts whose blocks are missing or empty. The
// loader's tests show that the lookups built on the same walk read what they always read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/JobFixtures.h"
#include "template/TemplateLoader.h"
#include "template/TemplateReader.h"

namespace invoiceprint {
namespace {

using jobfixtures::Gbk;

// Each call as one line of text, names and values back in UTF-8.
class Recorder : public TemplateReadHandler {
public:
    std::vector<std::string> calls;

    void OnLineEnd(int line, TemplateLineEnd end) override {
        if (end != TemplateLineEnd::CrLf) calls.push_back("end " + std::to_string(line) + (end == TemplateLineEnd::Lf ? " LF" : " CR"));
    }
    void OnMissingMarker(int block) override { calls.push_back("missing " + std::to_string(block)); }
    void OnBlock(const TemplateBlockSpan &b) override {
        calls.push_back("block " + std::to_string(b.number) + " " + std::to_string(b.firstLine) + "-" +
                        std::to_string(b.markerLine) + (b.markerInLine ? " in line" : "") + (b.empty ? " empty" : ""));
    }
    void OnLine(const TemplateLine &line) override {
        static const char *const kinds[] = {"blank", "header", "bracket", "key", "other"};
        std::string call = std::to_string(line.number) + " " + kinds[static_cast<int>(line.kind)];
        if (line.kind == TemplateLineKind::Header && !line.closed) call += " open";
        if (line.window != line.text.size()) call += " window " + std::to_string(line.window) + "/" + std::to_string(line.text.size());
        calls.push_back(call);
    }
    void OnSection(int line, std::string_view name) override {
        calls.push_back(std::to_string(line) + " [" + jobfixtures::Utf8(std::string(name)) + "]");
    }
    void OnKey(int line, std::string_view keyPart, std::string_view value) override {
        calls.push_back(std::to_string(line) + " <" + jobfixtures::Utf8(std::string(keyPart)) + "> = <" +
                        jobfixtures::Utf8(std::string(value)) + ">");
    }
    void OnBlockLines(const TemplateBlockSpan &b, const TemplateLines &lines) override {
        calls.push_back("lines " + std::to_string(b.number) + " " + std::to_string(lines.count()));
    }
    void OnTextAfterBlocks(int line) override { calls.push_back("after " + std::to_string(line)); }
};

std::vector<std::string> Read(const std::string &gbk) {
    Recorder recorder;
    ReadTemplateText(gbk.data(), static_cast<int>(gbk.size()), &recorder);
    return recorder.calls;
}

TEST(TemplateReadHandler, EachLineIsToldWithItsNumberAsTheLookupsSeeIt) {
    const std::string longKey(300, 'k');
    const std::string text = Gbk("; 注释\r\n"           // 1
                                 "[发票属性]\r\n"       // 2
                                 "\t 发票宽度 = 40 ;x\n"  // 3, a lone LF
                                 "标题 = 嶽麓\r"        // 4, a lone CR: the "[" of 嶽 is no bracket
                                 "备注 [x]\r\n"         // 5
                                 "[未闭合\r\n"          // 6
                                 "只有文字\r\n"         // 7
                                 "\r\n"                 // 8
                                 + longKey + "=1\r\n"   // 9, the "=" beyond the window
                                 "+++end\r\n"           // 10
                                 "[发票汇总]\r\n"       // 11
                                 "行 = 1 +++end\r\n"    // 12: the key shares the marker's line
                                 "+++end\r\n"           // 13: the second summary block is empty
                                 "; 之后\r\n"           // 14
                                 "尾巴\r\n");           // 15
    const std::vector<std::string> expected = {
        "end 3 LF", "end 4 CR",
        "block 0 1-10", "1 blank", "2 header", "2 [发票属性]", "3 key", "3 <发票宽度 > = <40>", "4 key",
        "4 <标题 > = <嶽麓>", "5 bracket", "6 header open", "7 other", "8 blank", "9 other window 255/302",
        "lines 0 9",
        // Block 1 starts after the marker's line end; the text before the second marker has no
        // line end of its own and is no line.
        "block 1 11-12 in line", "11 header", "11 [发票汇总]", "lines 1 1",
        "block 2 13-13 empty",
        "after 15"};
    EXPECT_EQ(Read(text), expected);
}

TEST(TemplateReadHandler, MissingAndEmptyBlocksAreToldAndTheReadingStopsAtAMissingMarker) {
    const struct {
        const char *name;
        std::string text;
        std::vector<std::string> calls;
    } cases[] = {
        {"empty text", "", {"missing 0"}},
        {"no marker at all", Gbk("a=1\r\n"), {"missing 0", "block 0 1-0", "1 key", "1 <a> = <1>", "lines 0 1"}},
        {"two markers", Gbk("+++end\r\na=1\r\n+++end\r\n"),
         {"block 0 1-1 empty", "block 1 2-3", "2 key", "2 <a> = <1>", "lines 1 1", "missing 2"}},
        {"a block without a line end cannot be prepared", Gbk("a+++end\r\n[x]\r\n+++end\r\n+++end"),
         {"block 0 1-1 in line", "block 1 2-3", "2 header", "2 [x]", "lines 1 1", "block 2 4-4 empty"}},
    };
    for (const auto &c : cases) EXPECT_EQ(Read(c.text), c.calls) << c.name;
}

}  // namespace
}  // namespace invoiceprint
