// Sections, keys and values: unknown and repeated names, keys another key shadows, numbers
// and texts as the library reads them.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TextCodec.h"
#include "common/GbkBytes.h"
#include "engine/BillPrinter.h"
#include "layout/CommandRows.h"
#include "lint/Linter.h"
#include "template/TemplateLoader.h"
#include "template/TemplateReader.h"
#include "template/TemplateSchema.h"

namespace invoiceprint {
namespace lint {

namespace {


// GBK text split into its characters, for comparing names.
std::vector<std::string> Characters(const std::string &gbk) {
    // The names are GBK, where a character can take two bytes. Compared byte by byte, one wrong
    // character could count as two errors and the limits in Suggestion would not hold.
    std::vector<std::string> out;
    for (size_t i = 0; i < gbk.size();) {
        const size_t n = GbkCharLength(gbk.data(), i, gbk.size());
        out.push_back(gbk.substr(i, n));
        i += n;
    }
    return out;
}

// The number of characters to insert, delete or replace to turn a into b, worked out with one row
// of the usual table. "AB" against "AC" takes the row from 0 1 2 to 1 0 1 and then to 2 1 1:
// distance 1.
size_t EditDistance(const std::string &a, const std::string &b) {
    const auto x = Characters(a), y = Characters(b);
    std::vector<size_t> row(y.size() + 1);
    for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= x.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= y.size(); ++j) {
            // Kept before it is overwritten: it is the diagonal value of the next column.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[y.size()];
}

// " (did you mean ...?)" for the closest of the candidates (GBK), or nothing.
std::string Suggestion(const std::string &name, const std::vector<std::string> &candidates) {
    std::string best;
    // Above any score that can pass: at most 2 errors and a different length make 2 * 2 + 1 = 5.
    size_t bestScore = 100;
    for (const std::string &candidate : candidates) {
        const size_t d = EditDistance(name, candidate);
        // A short name may differ in one character only; with two, a name of two characters would
        // match any other of its length.
        const size_t allowed = Characters(candidate).size() > 3 ? 2 : 1;
        // Among equally close names, one of the same length is the likelier typing error.
        const size_t score = d * 2 + (Characters(candidate).size() == Characters(name).size() ? 0 : 1);
        // Strictly less, so among equal scores the earliest candidate stays. One error scores 2 or
        // 3 and two errors 4 or 5, so the length decides only between equal distances.
        if (d <= allowed && score < bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best.empty() ? std::string() : " (did you mean " + Quote(best) + "?)";
}

}  // namespace

// Reads blanks, one sign and then digits up to the first other character. "12mm" gives 12 with
// trailing set; "abc" gives 0 without digits, which lets callers tell it from a written 0.
NumberReading ReadNumber(const std::string &text) {
    NumberReading reading;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        reading.digits = true;
        // Stops growing once it has reached 2^40, so a long run of digits cannot overflow. Such a
        // value is no longer exact but stays far outside the ranges that are checked.
        if (reading.value < (1LL << 40)) reading.value = reading.value * 10 + (text[i] - '0');
        ++i;
    }
    reading.trailing = i < text.size();
    if (negative) reading.value = -reading.value;
    return reading;
}

// Only the first section of a name is checked further, since a repeated one is not read. Block 0
// is the invoice, the others are summaries.
void Linter::CheckBlock(const OutlineBlock &block, int b) {
    const TemplateBlockSchema schema = BlockSections(b);
    std::vector<std::string> sectionNames;
    for (size_t s = 0; s < schema.count; ++s) sectionNames.push_back(schema.sections[s].name);

    for (const OutlineKey &key : block.strayKeys) {
        Add(key.line, false, "the key " + Quote(key.key) + " stands outside any section and is never read");
    }
    std::vector<const OutlineSection *> seen;
    for (const OutlineSection &section : block.sections) {
        const auto earlier = std::find_if(seen.begin(), seen.end(),
                                          [&](const OutlineSection *s) { return s->name == section.name; });
        if (earlier != seen.end()) {
            Add(section.line, false,
                "section [" + Utf8(section.name) + "] appears again; only the first, at line " +
                    std::to_string((*earlier)->line) + ", is read");
            continue;
        }
        // Remembered before the name is looked up, so a repeated unknown section is reported as a
        // repeat and not as unknown twice.
        seen.push_back(&section);
        const auto known = std::find(sectionNames.begin(), sectionNames.end(), section.name);
        if (known == sectionNames.end()) {
            Add(section.line, false,
                "unknown section [" + Utf8(section.name) + "] in the " + kBlockNames[b] +
                    Suggestion(section.name, sectionNames) + "; nothing in it is read");
            continue;
        }
        // sectionNames was filled in the order of the schema, so the position of the name is also
        // the position of its section.
        CheckSection(section, schema.sections[known - sectionNames.begin()], b);
    }
    // Called here and not from CheckSection, because a missing section or key has to be reported
    // too. A block that is empty is not asked for it.
    if (b == 0 && !block.empty) CheckMaxLines();
}

void Linter::CheckMaxLines() {
    const OutlineSection *details = FindSection(0, "项目明细");
    const OutlineKey *key = details != nullptr ? LibraryKey(*details, Gbk("最大打印行数")) : nullptr;
    // A missing key counts as 0, which is out of range and so reaches the finding. Its line is the
    // key's, else the section's, else 0 for the whole file.
    const long long value = key != nullptr ? ReadNumber(key->value).value : 0;
    if (value >= kMinDetailLines && value <= kMaxDetailLines) return;
    Add(key != nullptr ? key->line : details != nullptr ? details->line : 0, true,
        "\"最大打印行数\" of [项目明细] is " + std::to_string(value) +
            (key == nullptr ? " (missing)" : "") + "; it must be 1 to 250, or the template does not load");
}

// Two passes: the first goes through the keys as written and finds repeated and unknown ones, the
// second goes through the names of the schema and looks each up as the library does, which can end
// at another key.
void Linter::CheckSection(const OutlineSection &section, const TemplateSection &schema, int b) {
    std::vector<std::string> keyNames;
    for (size_t k = 0; k < schema.keyCount; ++k) keyNames.push_back(schema.keys[k].name);
    const std::string where = "[" + Utf8(section.name) + "]";

    std::vector<const OutlineKey *> seen;
    for (const OutlineKey &key : section.keys) {
        const auto earlier =
            std::find_if(seen.begin(), seen.end(), [&](const OutlineKey *k) { return k->key == key.key; });
        if (earlier != seen.end()) {
            Add(key.line, false,
                "the key " + Quote(key.key) + " appears again in " + where + "; the first, at line " +
                    std::to_string((*earlier)->line) + ", is read");
            continue;
        }
        seen.push_back(&key);
        if (std::find(keyNames.begin(), keyNames.end(), key.key) != keyNames.end()) continue;
        if (b != 0 && key.key == Gbk("英文")) {
            Add(key.line, false, "the key \"英文\" is read in the invoice block only");
        } else {
            Add(key.line, false,
                "unknown key " + Quote(key.key) + " in " + where + Suggestion(key.key, keyNames) +
                    "; it is not read");
        }
    }

    for (size_t i = 0; i < schema.keyCount; ++i) {
        const std::string &name = keyNames[i];
        const OutlineKey *read = LibraryKey(section, name);
        if (read == nullptr) continue;
        // The lookup takes the first key that contains the name. With "行数" written above "行", a
        // search for "行" ends at "行数" and gets its value. That value belongs to another key, so it
        // is not checked under this name.
        if (read->key != name) {
            const OutlineKey *own = ExactKey(section, name);
            Add(own != nullptr ? own->line : read->line, true,
                "in " + where + " the library reads " + Quote(name) + " from line " + std::to_string(read->line) +
                    " (" + Quote(read->key) + "), which contains it and comes first; " +
                    (own != nullptr ? "move " + Quote(name) + " above line " + std::to_string(read->line)
                                    : Quote(name) + " itself is missing"));
            continue;
        }
        CheckValue(*read, schema.keys[i].kind, where);
    }
}

// The length comes first because a value over the limit is read as empty, whatever its kind. After
// that an empty number gets no finding, but an empty column order still goes to CheckOrder.
void Linter::CheckValue(const OutlineKey &key, TemplateValueKind kind, const std::string &where) {
    const std::string name = Quote(key.key);
    if (key.value.size() > kTemplateTextLimit) {
        Add(key.line, false,
            "the value of " + name + " is " + std::to_string(key.value.size()) +
                " bytes; a value longer than 200 bytes is read as empty");
        return;
    }
    switch (kind) {
    case TemplateValueKind::Text: return;
    case TemplateValueKind::Order: CheckOrder(key); return;
    case TemplateValueKind::Command: CheckCommand(key); return;
    default: break;
    }
    if (key.value.empty()) return;
    const NumberReading number = ReadNumber(key.value);
    if (!number.digits) {
        Add(key.line, false, "the value of " + name + " in " + where + ", " + Quote(key.value) +
                                 ", is not a number: it reads as 0");
        return;
    }
    if (number.trailing) {
        Add(key.line, false, "the value of " + name + " reads as " + std::to_string(number.value) +
                                 "; the text after the number is ignored");
    }
    // The low bits are what the finding names: 300 acts as 44, and -1 as 255.
    if (kind == TemplateValueKind::Byte && (number.value < 0 || number.value > 255)) {
        Add(key.line, false, "the value of " + name + " is " + std::to_string(number.value) +
                                 ", but only its low 8 bits count: it acts as " +
                                 std::to_string(number.value & 255));
    }
    // The same with 16 bits: 65536 acts as 0 and 70000 as 4464.
    if (kind == TemplateValueKind::Uint16 && (number.value < 0 || number.value > 65535)) {
        Add(key.line, false, "the value of " + name + " is " + std::to_string(number.value) +
                                 ", but only its low 16 bits are kept: it acts as " +
                                 std::to_string(number.value & 65535));
    }
}

// Too long a value is only a warning, as the default order takes its place; a shorter one that is
// not an arrangement is an error.
void Linter::CheckOrder(const OutlineKey &key) {
    if (key.value.size() > 4) {
        Add(key.line, false, "the column order " + Quote(key.value) +
                                 " has more than 4 characters; the library uses the default 1234");
        return;
    }
    // Sorting makes one comparison enough: "3124" becomes "1234" and passes, while "1224" and
    // "123" stay different, so a repeated or a missing digit is found alike.
    std::string sorted = key.value;
    std::sort(sorted.begin(), sorted.end());
    if (sorted != "1234") {
        Add(key.line, true, "the column order " + Quote(key.value) +
                                " is not an arrangement of the digits 1, 2, 3 and 4, each once; the "
                                "item details cannot be laid out (\"模板配置错误!\")");
    }
}

}  // namespace lint
}  // namespace invoiceprint
