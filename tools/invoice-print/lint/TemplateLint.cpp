#include "lint/TemplateLint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>

#include "lint/TemplateOutline.h"
#include "TextCodec.h"
#include "common/GbkBytes.h"
#include "engine/BillPrinter.h"
#include "layout/CommandRows.h"
#include "template/TemplateLoader.h"
#include "template/TemplateSchema.h"
#include "template/TemplateReader.h"

namespace invoiceprint {
namespace {

// The page buffers of a check and of a print.
constexpr int kCheckBufferBytes = kCheckBufferSize;
constexpr int kPrintBufferBytes = kPageBufferSize;
// The printer's own line spacing, which "行间距" 0 leaves in force (1/6 inch).
constexpr int kPrinterDefaultLineSpacing = 30;
// Rows below the rest of a fixed-length form that are surely no part of its sheet.
constexpr int kFarBelowRows = 10;

std::string Quote(const std::string &gbk) { return "\"" + Utf8(gbk) + "\""; }

// GBK text split into its characters, for comparing names.
std::vector<std::string> Characters(const std::string &gbk) {
    std::vector<std::string> out;
    for (size_t i = 0; i < gbk.size();) {
        const size_t n = GbkCharLength(gbk.data(), i, gbk.size());
        out.push_back(gbk.substr(i, n));
        i += n;
    }
    return out;
}

size_t EditDistance(const std::string &a, const std::string &b) {
    const auto x = Characters(a), y = Characters(b);
    std::vector<size_t> row(y.size() + 1);
    for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= x.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= y.size(); ++j) {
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
    size_t bestScore = 100;
    for (const std::string &candidate : candidates) {
        const size_t d = EditDistance(name, candidate);
        const size_t allowed = Characters(candidate).size() > 3 ? 2 : 1;
        // Among equally close names, one of the same length is the likelier typing error.
        const size_t score = d * 2 + (Characters(candidate).size() == Characters(name).size() ? 0 : 1);
        if (d <= allowed && score < bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best.empty() ? std::string() : " (did you mean " + Quote(best) + "?)";
}

// The number as the library reads it, and how much of the text it used.
struct NumberReading {
    bool digits = false;   // at least one digit after the blanks and the sign
    bool trailing = false; // text after the digits
    long long value = 0;
};

NumberReading ReadNumber(const std::string &text) {
    NumberReading reading;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        reading.digits = true;
        if (reading.value < (1LL << 40)) reading.value = reading.value * 10 + (text[i] - '0');
        ++i;
    }
    reading.trailing = i < text.size();
    if (negative) reading.value = -reading.value;
    return reading;
}

const char *kBlockNames[] = {"invoice block", "first summary block", "second summary block"};

class Linter {
public:
    std::vector<LintFinding> Run(const std::string &text) {
        if (!CheckEncoding(text)) return Sorted();
        outline_ = OutlineTemplateText(text);
        const bool markerMissing = FindMissingMarker();
        for (const OutlineRemark &remark : outline_.remarks) {
            // The missing marker is named where it belongs instead of as the last block's.
            if (markerMissing && remark.line == 0 && remark.text.find("has no \"+++end\"") != std::string::npos) continue;
            Add(remark.line, remark.error, remark.text);
        }
        for (size_t b = 0; b < outline_.blocks.size(); ++b) CheckBlock(outline_.blocks[b], static_cast<int>(b));

        auto loaded = std::make_unique<PrintTemplate>();
        std::memset(loaded.get(), 0, sizeof(PrintTemplate));
        const bool loads = LoadTemplateText(text.data(), static_cast<int>(text.size()), loaded.get()) == 0;
        if (!loads && !HasError()) Add(0, true, "the library does not load this template");
        if (loads) CheckGeometry(*loaded);
        return Sorted();
    }

private:
    void Add(int line, bool error, const std::string &text) { findings_.push_back({line, error, text}); }

    // A block that holds the summary's own section [发票汇总] after sections of another block has
    // lost the "+++end" before it: the library then reads two blocks as one and finds too few.
    // The sections from there on belong to the next block and are not judged as this one's.
    bool FindMissingMarker() {
        const std::string summaryHeader = Gbk("发票汇总");
        for (size_t b = 0; b < outline_.blocks.size(); ++b) {
            OutlineBlock &block = outline_.blocks[b];
            for (size_t i = 0; i < block.sections.size(); ++i) {
                const bool startsSummary = block.sections[i].name == summaryHeader;
                if (!startsSummary || (b > 0 && i == 0)) continue;
                if (b > 0 && std::none_of(block.sections.begin(), block.sections.begin() + static_cast<long>(i),
                                          [&](const OutlineSection &s) { return s.name == summaryHeader; })) {
                    continue;
                }
                const int line = block.sections[i].line;
                Add(line, true, std::string("the ") + kBlockNames[b] + " has no \"+++end\": it belongs on the line before [" +
                                    Utf8(summaryHeader) + "], which starts the " + kBlockNames[b + 1 < 3 ? b + 1 : 2] +
                                    "; without it the library finds too few blocks and does not load the template");
                block.sections.erase(block.sections.begin() + static_cast<long>(i), block.sections.end());
                return true;
            }
        }
        return false;
    }

    bool HasError() const {
        return std::any_of(findings_.begin(), findings_.end(), [](const LintFinding &f) { return f.error; });
    }

    std::vector<LintFinding> Sorted() {
        std::stable_sort(findings_.begin(), findings_.end(),
                         [](const LintFinding &a, const LintFinding &b) { return a.line < b.line; });
        return findings_;
    }

    // Returns false when nothing more can be said (the text is not GBK at all).
    bool CheckEncoding(const std::string &text) {
        if (text.size() >= kTemplateFileLimit) {
            Add(0, true, "the file is " + std::to_string(text.size()) +
                             " bytes; the library loads templates of at most 10239 bytes (shorten the comments)");
        }
        const size_t nul = text.find('\0');
        if (nul != std::string::npos) {
            Add(LineAt(text, nul), true, "a NUL byte at offset " + std::to_string(nul) + ": the text ends there");
        }
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            std::string rest = text.substr(3), ignored;
            bool restMultibyte = false;
            for (unsigned char c : rest) restMultibyte = restMultibyte || c >= 0x80;
            if (restMultibyte && IsUtf8(rest)) {
                Add(1, true, "the file is UTF-8 with a byte order mark, not GBK: the library finds none of its sections "
                             "(convert it with iconv -f UTF-8 -t GBK and drop the first three bytes)");
                return false;
            }
            const size_t end = rest.find_first_of("\r\n");
            const std::string first = rest.substr(0, end);
            const bool harmless = first.empty() || first[0] == ';' || first[0] == '[';
            Add(1, !harmless,
                std::string("the file starts with a UTF-8 byte order mark (EF BB BF); the library reads those bytes as the "
                            "start of line 1") +
                    (harmless ? ", which is a comment, a blank or a section header there, so it does no harm; remove it"
                              : ", so the key on line 1 is not the name it looks like: remove the three bytes"));
        }
        // The mark, said above, is not held against the rest of the text.
        const size_t skip = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        const std::string body = text.substr(skip);
        bool multibyte = false;
        std::string probe;
        size_t bad = 0;
        for (unsigned char c : body) multibyte = multibyte || c >= 0x80;
        if (multibyte && IsUtf8(body)) {
            Add(0, true,
                "the file is UTF-8, not GBK: the library finds none of its sections "
                "(convert it with iconv -f UTF-8 -t GBK)");
            return false;
        }
        if (!GbkToUtf8Strict(body, &probe, &bad)) {
            bad += skip;
            Add(LineAt(text, bad), true,
                "byte " + std::to_string(bad) + " (0x" + Hex(static_cast<unsigned char>(text[bad])) +
                    ") does not start a GBK character");
        }
        return true;
    }

    static bool IsUtf8(const std::string &text) {
        std::string out, ignored;
        return Utf8ToGbk(text, &out, &ignored) || ignored.find("has no GBK code") != std::string::npos;
    }

    static std::string Hex(unsigned char byte) {
        const char digits[] = "0123456789ABCDEF";
        return std::string{digits[byte >> 4], digits[byte & 15]};
    }

    static int LineAt(const std::string &text, size_t offset) {
        int line = 1;
        for (size_t i = 0; i < offset && i < text.size(); ++i) {
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
        }
        return line;
    }

    // The section of that name as the library finds it (the first one), or null.
    const OutlineSection *FindSection(int block, const std::string &utf8Name) const {
        if (block >= static_cast<int>(outline_.blocks.size())) return nullptr;
        const std::string name = Gbk(utf8Name);
        for (const OutlineSection &section : outline_.blocks[static_cast<size_t>(block)].sections) {
            if (section.name == name) return &section;
        }
        return nullptr;
    }

    // The key line the library reads for key: the first whose key part contains it.
    static const OutlineKey *LibraryKey(const OutlineSection &section, const std::string &gbkKey) {
        for (const OutlineKey &key : section.keys) {
            if (key.keyPart.find(gbkKey) != std::string::npos) return &key;
        }
        return nullptr;
    }

    static const OutlineKey *ExactKey(const OutlineSection &section, const std::string &gbkKey) {
        for (const OutlineKey &key : section.keys) {
            if (key.key == gbkKey) return &key;
        }
        return nullptr;
    }

    // A line to point at for a setting: its key line, else its section's header, else 0.
    int LineOfSetting(int block, const std::string &section, const std::string &key) const {
        const OutlineSection *found = FindSection(block, section);
        if (found == nullptr) return 0;
        const OutlineKey *line = LibraryKey(*found, Gbk(key));
        return line != nullptr ? line->line : found->line;
    }

    void CheckBlock(const OutlineBlock &block, int b) {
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
            seen.push_back(&section);
            const auto known = std::find(sectionNames.begin(), sectionNames.end(), section.name);
            if (known == sectionNames.end()) {
                Add(section.line, false,
                    "unknown section [" + Utf8(section.name) + "] in the " + kBlockNames[b] +
                        Suggestion(section.name, sectionNames) + "; nothing in it is read");
                continue;
            }
            CheckSection(section, schema.sections[known - sectionNames.begin()], b);
        }
        if (b == 0 && !block.empty) CheckMaxLines();
    }

    // The one range the loader itself enforces.
    void CheckMaxLines() {
        const OutlineSection *details = FindSection(0, "项目明细");
        const OutlineKey *key = details != nullptr ? LibraryKey(*details, Gbk("最大打印行数")) : nullptr;
        const long long value = key != nullptr ? ReadNumber(key->value).value : 0;
        if (value >= kMinDetailLines && value <= kMaxDetailLines) return;
        Add(key != nullptr ? key->line : details != nullptr ? details->line : 0, true,
            "\"最大打印行数\" of [项目明细] is " + std::to_string(value) +
                (key == nullptr ? " (missing)" : "") + "; it must be 1 to 250, or the template does not load");
    }

    void CheckSection(const OutlineSection &section, const TemplateSection &schema, int b) {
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

    void CheckValue(const OutlineKey &key, TemplateValueKind kind, const std::string &where) {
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
        if (kind == TemplateValueKind::Byte && (number.value < 0 || number.value > 255)) {
            Add(key.line, false, "the value of " + name + " is " + std::to_string(number.value) +
                                     ", but only its low 8 bits count: it acts as " +
                                     std::to_string(number.value & 255));
        }
        if (kind == TemplateValueKind::Uint16 && (number.value < 0 || number.value > 65535)) {
            Add(key.line, false, "the value of " + name + " is " + std::to_string(number.value) +
                                     ", but only its low 16 bits are kept: it acts as " +
                                     std::to_string(number.value & 65535));
        }
    }

    void CheckOrder(const OutlineKey &key) {
        if (key.value.size() > 4) {
            Add(key.line, false, "the column order " + Quote(key.value) +
                                     " has more than 4 characters; the library uses the default 1234");
            return;
        }
        std::string sorted = key.value;
        std::sort(sorted.begin(), sorted.end());
        if (sorted != "1234") {
            Add(key.line, true, "the column order " + Quote(key.value) +
                                    " is not an arrangement of the digits 1, 2, 3 and 4, each once; the "
                                    "item details cannot be laid out (\"模板配置错误!\")");
        }
    }

    void CheckCommand(const OutlineKey &key) {
        const size_t comma = key.value.find(',');
        if (key.value.empty()) return;
        if (comma == std::string::npos || comma == 0) {
            Add(key.line, false, "the command " + Quote(key.key) +
                                     " is not of the form \"row,hex bytes\"; the entry is skipped");
            return;
        }
        const NumberReading row = ReadNumber(key.value.substr(0, comma));
        if (!row.digits || row.value < 1) {
            Add(key.line, false, "the command " + Quote(key.key) + " has no row number from 1 up; it is never inserted");
        }
        const std::string hex = key.value.substr(comma + 1);
        size_t digits = 0;
        std::string stray;
        for (size_t i = 0; i < hex.size(); ++i) {
            const char c = hex[i];
            if (c == '0' && i + 1 < hex.size() && (hex[i + 1] == 'x' || hex[i + 1] == 'X')) {
                ++i;
                continue;
            }
            if (std::isxdigit(static_cast<unsigned char>(c))) {
                ++digits;
            } else if (c != ' ' && c != ',') {
                stray += c;
            }
        }
        if (!stray.empty() || digits % 2 != 0) {
            // Said as the printer gets it: "1B 4G 01" is ESC @, a reset in the middle of the page.
            uint8_t bytes[kTemplateCommandByteLimit];
            int count = static_cast<int>(kTemplateCommandByteLimit);
            ParseHexBytes(hex.data(), static_cast<int>(hex.size()), bytes, count);
            std::string sent;
            for (int i = 0; i < count; ++i) sent += (i ? " " : "") + Hex(bytes[i]);
            std::string why = !stray.empty() ? "the characters " + Quote(stray) +
                                                   " are not hexadecimal digits and are skipped, so the digits around "
                                                   "them pair up differently"
                                             : "it has an odd number of hexadecimal digits and the last one is dropped";
            for (int i = 0; i + 1 < count; ++i) {
                if (bytes[i] == 0x1B && bytes[i + 1] == 0x40) why += "; ESC @ resets the printer in the middle of the page";
            }
            Add(key.line, true, "the command " + Quote(key.key) + " sends the bytes " + (sent.empty() ? "(none)" : sent) +
                                    ": " + why);
        }
        if (digits / 2 > kTemplateCommandByteLimit) {
            Add(key.line, false, "the command " + Quote(key.key) + " is " + std::to_string(digits / 2) +
                                     " bytes; more than 80 and the entry is skipped");
        }
    }

    struct Span {
        int row;
        int start;
        int end;
        std::string section;  // UTF-8
        int line;
    };

    void CheckGeometry(const PrintTemplate &t) {
        const InvoiceTemplate &invoice = t.invoice;
        const int width = invoice.lineWidth;
        if (width <= 0) {
            Add(LineOfSetting(0, "发票属性", "发票宽度"), true,
                "\"发票宽度\" is " + std::to_string(width) + " or missing: no line has room for anything");
            return;
        }
        if (invoice.details.maxLines >= kMinDetailLines && invoice.details.maxLines <= kMaxDetailLines) {
            CheckDetails(invoice);
        }
        const TemplateBlockSchema schema = BlockSections(0);
        std::vector<Span> spans;
        for (size_t s = 0; s < schema.count; ++s) {
            const TemplateSection &section = schema.sections[s];
            if (section.role != TemplateSectionRole::Element) continue;
            const int kind = section.element + 1;
            if (kind == 9) continue;  // stored, never printed
            CheckInvoiceElement(invoice, kind, Utf8(section.name), &spans);
        }
        CheckDetailOverlap(invoice, spans);
        CheckSpans(spans);
        CheckFarBelowTheForm(invoice, schema);
        CheckCommandsUse(invoice);
        CheckCopies(invoice);
        CheckCommandRows(invoice);

        for (int b = 1; b <= 2; ++b) {
            const SummaryTemplate &summary = b == 1 ? t.summaryLayout1 : t.summaryLayout2;
            std::vector<Span> summarySpans;
            const TemplateBlockSchema summarySchema = BlockSections(b);
            for (size_t s = 0; s < summarySchema.count; ++s) {
                const TemplateSection &section = summarySchema.sections[s];
                if (section.role != TemplateSectionRole::Element) continue;
                const TemplateElement &e = summary.elements[section.element];
                if (section.element == 0 && summary.printCaptions == 0) continue;
                CheckPlacement(e, Utf8(section.name), b, summary.printCaptions != 0, width, &summarySpans, -1,
                               section.element == 0);
            }
            CheckSpans(summarySpans);
        }
    }

    // Where the element's text stands on its first row. Returns false when it is not printed.
    // A title is its own caption, centred from the caption start.
    bool CheckPlacement(const TemplateElement &e, const std::string &section, int block, bool captions, int width,
                        std::vector<Span> *spans, int valueWidth = -1, bool title = false) {
        if (e.col == 0 && e.row == 0) return false;
        const int line = LineOfSetting(block, section, "列");
        if (e.row == 0) {
            Add(line, false, "[" + section + "] stands on row 0 (column " + std::to_string(e.col) +
                                 "); rows count from 1, so it lands on the row of whatever comes before it");
        }
        const int cl = static_cast<int>(strnlen(e.caption, sizeof e.caption));
        const int cs = std::max(0, e.col - cl);
        const int valueStart = title ? cs : std::max<int>(e.col, cl);
        const int start = captions ? cs : valueStart;
        const int used = valueWidth >= 0 ? valueWidth : e.width;
        if (valueStart + e.width > width) {
            // A caption longer than the column moves the value to the caption's end.
            const bool pushed = !title && cl > e.col && e.col + e.width <= width;
            Add(line, false, "[" + section + "] reaches column " + std::to_string(valueStart + e.width) +
                                 ", beyond \"发票宽度\" " + std::to_string(width) + "; its value is cut short" +
                                 (pushed ? ": its caption \"" + Utf8(std::string(e.caption, static_cast<size_t>(cl))) +
                                               "\" is " + std::to_string(cl) + " bytes, longer than \"列\" " +
                                               std::to_string(e.col) + ", so the value starts at column " +
                                               std::to_string(cl) + " instead"
                                         : std::string()));
        }
        spans->push_back({e.row, start, std::max(start + 1, std::min(valueStart + used, width)), section, line});
        return true;
    }

    void CheckInvoiceElement(const InvoiceTemplate &invoice, int kind, const std::string &section,
                             std::vector<Span> *spans) {
        const TemplateElement &e = invoice.elements[kind - 1];
        const bool captions = invoice.printCaptions != 0;
        if (kind == 1 && !captions) return;  // the title is printed only with captions
        const int width = invoice.lineWidth;
        const int cl = static_cast<int>(strnlen(e.caption, sizeof e.caption));
        const int cs = std::max(0, e.col - cl);
        const int budget = e.lines < 0 || e.lines > 10 ? 10 : e.lines;

        int need = 0;  // bytes the value always takes
        if (kind == 2) need = 8;
        if (kind == 3) need = 12;
        if (kind == 6) need = invoice.printIssueTime ? 16 : 10;
        if (kind == 11) need = 24;

        if (!CheckPlacement(e, section, 0, captions, width, spans, kind == 6 ? std::max<int>(e.width, need) : -1,
                            kind == 1)) {
            return;
        }
        const int line = LineOfSetting(0, section, "列");
        if (!CheckBelowThePage(invoice, kind, section, e)) return;

        int avail = e.width;
        bool widthTested = kind == 2 || kind == 5 || kind == 7 || kind == 9 || kind == 10 || kind == 11;
        if (widthTested && e.width + cl + cs > width) avail = width - cl - cs;
        if (kind == 1) {
            widthTested = true;
            avail = std::min<int>(e.width, width - cs);
        }
        if (kind == 6) {
            widthTested = true;
            const int start = captions ? cs : e.col;
            if (e.width + start > width) avail = width - start;
        }
        if (widthTested && avail < 1) {
            Add(line, true, "[" + section + "] leaves no room for its value (\"宽度\" " + std::to_string(e.width) +
                                ", a caption of " + std::to_string(cl) + " bytes, \"发票宽度\" " + std::to_string(width) +
                                "): every print stops with \"模板配置错误!\"");
            return;
        }
        // Names and the amount in words are fitted into a line of 420 print units, 10 per column.
        const int unitStart = kind == 10 ? (captions ? cs : cs + cl) : (captions ? 0 : e.col);
        if ((kind == 4 || kind == 8 || kind == 10) && unitStart >= 42) {
            Add(line, false, "[" + section + "] starts at column " + std::to_string(unitStart) +
                                 "; its text is fitted into 420 print units (42 columns) from the line start, so "
                                 "nothing of it is printed");
        }
        const bool wrapped = kind == 1 || kind == 2 || kind == 3 || kind == 5 || kind == 7 || kind == 9 || kind == 11;
        if (wrapped && budget == 0) {
            Add(line, false, "[" + section + "] has \"行数\" 0: none of its value is printed");
            return;
        }
        if (kind == 1 && cl > avail * budget) {
            Add(line, false, "the title of [" + section + "] is " + std::to_string(cl) + " bytes but the element holds " +
                                 std::to_string(avail * budget) + "; the rest is dropped");
        }
        if (need > 0 && kind != 6 && need > avail * budget) {
            Add(line, false, "[" + section + "] holds " + std::to_string(avail * budget) + " bytes (\"宽度\" " +
                                 std::to_string(avail) + " x \"行数\" " + std::to_string(budget) + ") but its value takes " +
                                 std::to_string(need) + "; the rest is dropped");
        }
        if (kind == 6 && e.width < need) {
            Add(line, false, "[" + section + "] has \"宽度\" " + std::to_string(e.width) + " but the date takes " +
                                 std::to_string(need) + " bytes and is printed whole, over whatever stands to its right");
        }
    }

    // On a fixed-length form an element stands on its own row. The check lays its trial
    // invoices out in 10240 bytes, a print in 18432, each cut into rows of the line width and its
    // line end; a row past those fails the check or the print. A payee or payer takes its rows
    // even without a name, so an empty one fails as well. Returns false when it was reported.
    bool CheckBelowThePage(const InvoiceTemplate &invoice, int kind, const std::string &section,
                           const TemplateElement &e) {
        if (invoice.invoiceType != 0 || invoice.lineWidth <= 0) return true;
        const int stride = invoice.lineWidth + 2;
        const int checkRows = (kCheckBufferBytes - 1) / stride, printRows = (kPrintBufferBytes - 1) / stride;
        const bool reserves = kind == 4 || kind == 8;
        const int64_t last = reserves ? int64_t{e.row} + std::max<int>(e.lines, 1) - 1 : e.row;
        if (last <= checkRows) return true;
        const bool printFails = last > printRows;
        Add(LineOfSetting(0, section, "行"), true,
            "[" + section + "] " + (last == e.row ? "stands on row " : "reaches row ") + std::to_string(last) +
                ", below the page: a check lays out " + std::to_string(checkRows) + " rows of \"发票宽度\" " +
                std::to_string(invoice.lineWidth) + " and a print " + std::to_string(printRows) +
                ", so every check fails with \"一般错误\"" +
                (printFails ? " and every print with \"发票打印文件缓冲区不足!\"" : "") +
                (reserves ? ", with or without a name" : ""));
        return false;
    }

    // A fixed-length form is as long as its pre-printed sheet, and the page feeds its rows' worth
    // of paper before the tear: an element far below everything else (a row typed with one digit
    // too many) runs each copy over the next sheets, which are spoiled. Far means more than twice
    // the rows the rest of the form reaches, and at least 10 rows more. An element past the page
    // buffer is told by CheckBelowThePage already.
    void CheckFarBelowTheForm(const InvoiceTemplate &invoice, const TemplateBlockSchema &schema) {
        if (invoice.invoiceType != 0 || invoice.lineWidth <= 0) return;
        struct Placed {
            std::string section;
            int row;
            int last;
        };
        std::vector<Placed> placed;
        for (size_t s = 0; s < schema.count; ++s) {
            const TemplateSection &section = schema.sections[s];
            if (section.role != TemplateSectionRole::Element) continue;
            const int kind = section.element + 1;
            const TemplateElement &e = invoice.elements[kind - 1];
            if (kind == 9 || (kind == 1 && invoice.printCaptions == 0) || (e.col == 0 && e.row == 0)) continue;
            placed.push_back({Utf8(section.name), e.row, e.row + std::max<int>(e.lines, 1) - 1});
        }
        const DetailArea &d = invoice.details;
        const int detailsEnd = d.col == 0 && d.row == 0 ? 0 : d.row + d.maxLines;
        const int checkRows = (kCheckBufferBytes - 1) / (invoice.lineWidth + 2);
        const int spacing = invoice.lineSpacing > 0 ? invoice.lineSpacing : kPrinterDefaultLineSpacing;
        for (size_t i = 0; i < placed.size(); ++i) {
            int rest = detailsEnd;
            for (size_t j = 0; j < placed.size(); ++j) {
                if (j != i) rest = std::max(rest, placed[j].last);
            }
            const Placed &e = placed[i];
            if (rest <= 0 || e.last > checkRows || e.row <= 2 * rest || e.row - rest < kFarBelowRows) continue;
            const int64_t feed = int64_t{e.last} * spacing + invoice.feedBeforeTear;
            const int64_t usual = int64_t{rest} * spacing + invoice.feedBeforeTear;
            Add(LineOfSetting(0, e.section, "行"), true,
                "[" + e.section + "] stands on row " + std::to_string(e.row) + ", far below the rest of the form, "
                "which ends on row " + std::to_string(rest) + ": each copy then feeds " + std::to_string(feed) +
                    " motion units where the rest needs " + std::to_string(usual) + ", past the form's length, and "
                    "spoils the forms after it");
        }
    }

    void CheckDetails(const InvoiceTemplate &invoice) {
        const DetailArea &d = invoice.details;
        const int total = d.col + 3 + d.nameWidth + d.quantityWidth + d.unitPriceWidth + d.amountWidth;
        if (total > invoice.lineWidth) {
            Add(LineOfSetting(0, "项目明细", "列"), true,
                "the item details need " + std::to_string(total) + " bytes (\"列\" " + std::to_string(d.col) +
                    ", four widths and 3 spaces) but \"发票宽度\" is " + std::to_string(invoice.lineWidth) +
                    ": every print stops with \"模板配置错误!\"");
        }
    }

    // On a fixed-length form the detail rows are where they are; nothing else should stand there.
    void CheckDetailOverlap(const InvoiceTemplate &invoice, const std::vector<Span> &spans) {
        if (invoice.invoiceType != 0) return;
        const DetailArea &d = invoice.details;
        if (d.col == 0 && d.row == 0) return;
        const int first = d.row + 1, last = d.row + d.maxLines;
        for (const Span &s : spans) {
            if (s.row >= first && s.row <= last) {
                Add(s.line, false, "[" + s.section + "] stands on row " + std::to_string(s.row) +
                                       ", inside the item detail rows " + std::to_string(first) + "-" +
                                       std::to_string(last) + " of [项目明细]");
            }
        }
    }

    void CheckSpans(std::vector<Span> spans) {
        std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) {
            return a.row != b.row ? a.row < b.row : a.start < b.start;
        });
        for (size_t i = 0; i < spans.size(); ++i) {
            for (size_t j = i + 1; j < spans.size() && spans[j].row == spans[i].row; ++j) {
                // Said at the one written later, naming the one it runs into.
                const bool laterFirst = spans[i].line > spans[j].line;
                const Span &a = laterFirst ? spans[j] : spans[i], &b = laterFirst ? spans[i] : spans[j];
                if (a.start == b.start) {
                    Add(b.line, true, "[" + b.section + "] and [" + a.section + "] (line " + std::to_string(a.line) +
                                          ") stand at the same place, row " + std::to_string(b.row) + " column " +
                                          std::to_string(b.start) + ": one prints over the other");
                } else if (spans[j].start < spans[i].end) {
                    Add(b.line, false, "[" + b.section + "] (columns " + std::to_string(b.start) + "-" +
                                           std::to_string(b.end - 1) + ") overlaps [" + a.section + "] (columns " +
                                           std::to_string(a.start) + "-" + std::to_string(a.end - 1) + ", line " +
                                           std::to_string(a.line) + ") on row " + std::to_string(b.row));
                }
            }
        }
    }

    // The print job prints at most three copies, and none at all for a count below 1.
    void CheckCopies(const InvoiceTemplate &invoice) {
        const int copies = invoice.copyCount;
        if (copies >= 1 && copies <= 3) return;
        Add(LineOfSetting(0, "发票属性", "发票联数"), true,
            "\"发票联数\" is " + std::to_string(copies) + ": " +
                (copies > 3 ? "the printer gets 3 copies, not " + std::to_string(copies) + " (3 is the most there are)"
                            : "the printer gets no invoice at all, only the job's set-up (use 1 to 3)"));
    }

    // A command row is inserted before a row the page has reached; one below every row an
    // invoice can reach stops every print, one below the rows it always reaches stops the
    // prints whose texts do not run that far.
    void CheckCommandRows(const InvoiceTemplate &invoice) {
        if (invoice.invoiceType != 0) return;
        int always = 0, possible = 0;
        for (int kind = 1; kind <= kInvoiceElementCount; ++kind) {
            const TemplateElement &e = invoice.elements[kind - 1];
            if ((e.col == 0 && e.row == 0) || kind == 9 || (kind == 1 && invoice.printCaptions == 0)) continue;
            const int budget = e.lines < 1 || e.lines > 10 ? (e.lines == 0 ? 1 : 10) : e.lines;
            // The page counts the rows up to the end of each element: its row and those it fills.
            always = std::max(always, static_cast<int>(e.row) + 1);
            possible = std::max(possible, static_cast<int>(e.row) + budget);
        }
        const DetailArea &d = invoice.details;
        if (!(d.col == 0 && d.row == 0)) {
            possible = std::max(possible, static_cast<int>(d.row) + static_cast<int>(d.maxLines) + 1);
        }
        const OutlineSection *commands = FindSection(0, "命令");
        for (int i = 0; i < kTemplateCommandCount; ++i) {
            const TemplateCommand &command = invoice.commands[i];
            if (command.row <= always || strnlen(command.bytesText, sizeof command.bytesText) == 0) continue;
            const OutlineKey *key = commands != nullptr ? LibraryKey(*commands, CommandEntryKey(i + 1)) : nullptr;
            const int line = key != nullptr ? key->line : 0;
            const std::string name = "\"第" + std::to_string(i + 1) + "条\"";
            if (command.row > possible) {
                Add(line, true, "the command " + name + " goes before row " + std::to_string(command.row) +
                                    ", but no invoice on this form reaches beyond row " + std::to_string(possible) +
                                    ": every print stops with \"发票明细打印空间不足!\"");
            } else {
                Add(line, false, "the command " + name + " goes before row " + std::to_string(command.row) +
                                     ", but the form always reaches only row " + std::to_string(always) +
                                     ": an invoice whose texts end above it stops with \"发票明细打印空间不足!\"");
            }
        }
    }

    void CheckCommandsUse(const InvoiceTemplate &invoice) {
        if (invoice.invoiceType == 0) return;
        const OutlineSection *commands = FindSection(0, "命令");
        if (commands == nullptr) return;
        for (const OutlineKey &key : commands->keys) {
            if (!key.value.empty()) {
                Add(key.line, false, "command rows are inserted on fixed-length forms only (\"发票类型\" 0); this one is not sent");
                return;
            }
        }
    }

    TemplateOutline outline_;
    std::vector<LintFinding> findings_;
};

}  // namespace

std::vector<LintFinding> LintTemplateText(const std::string &text) { return Linter().Run(text); }

int LintStatus(const std::vector<LintFinding> &findings) {
    int status = 0;
    for (const LintFinding &f : findings) status = std::max(status, f.error ? 2 : 1);
    return status;
}

int RunTemplateLint(const std::string &path, std::ostream &out, std::ostream &err) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    std::string reason;
    if (fd < 0) {
        reason = std::generic_category().message(errno);
    } else if (::fstat(fd, &info) != 0) {
        reason = std::generic_category().message(errno);
    } else if (S_ISDIR(info.st_mode)) {
        reason = "it is a directory";
    } else if (!S_ISREG(info.st_mode)) {
        reason = "it is not a regular file";
    }
    std::string text;
    if (reason.empty()) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                reason = std::generic_category().message(errno);
                break;
            }
            text.append(buffer, static_cast<size_t>(n));
            if (text.size() > (1u << 20)) break;  // far beyond any template; enough to judge it
        }
    }
    if (fd >= 0) ::close(fd);
    if (!reason.empty()) {
        err << "invoice-print lint: cannot read the template " << path << ": " << reason << "\n";
        return 2;
    }
    if (text.empty()) {
        out << path << ": error: the file is empty; a template holds three blocks, each ended by a line \"+++end\"\n";
        return 2;
    }
    // Text has no control bytes but line ends and TABs; a program or an image has many.
    size_t control = 0;
    for (unsigned char c : text.substr(0, 4096)) control += (c < 0x20 && c != '\r' && c != '\n' && c != '\t') ? 1 : 0;
    if (control * 20 > std::min<size_t>(text.size(), 4096)) {
        out << path << ": error: a binary file, not a template (" << control
            << " control bytes in its first 4096); a template is GBK text\n";
        return 2;
    }
    const std::vector<LintFinding> findings = LintTemplateText(text);
    for (const LintFinding &f : findings) {
        out << path;
        if (f.line > 0) out << ":" << f.line;
        out << ": " << (f.error ? "error" : "warning") << ": " << f.text << "\n";
    }
    if (findings.empty()) out << path << ": no problems found\n";
    return LintStatus(findings);
}

}  // namespace invoiceprint
