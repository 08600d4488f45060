#include "TemplateEdit.h"

#include "TemplateScan.h"
#include "TextCodec.h"

namespace invoiceprint {
namespace {

constexpr size_t kTextValueLimit = 200;

struct LineSpan {
    size_t begin;
    size_t end;  // the line end excluded
};

// Lines numbered as the scanner numbers them (CR LF, a lone LF and a lone CR each end a line),
// so a scanned key's line number finds its bytes here.
std::vector<LineSpan> LineSpans(const std::string &text) {
    std::vector<LineSpan> lines;
    size_t begin = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back({begin, i});
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        begin = i + 1;
    }
    if (begin < text.size()) lines.push_back({begin, text.size()});
    return lines;
}

// The line end a new line gets: the file's own, CR LF when it has none yet.
std::string LineEndOf(const std::string &text) {
    const size_t at = text.find_first_of("\r\n");
    if (at == std::string::npos) return "\r\n";
    if (text[at] == '\n') return "\n";
    return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Where the value of a key line stands: after the first "=" and its blanks, up to the comment or
// the line end, without trailing blanks. ";" and "=" never occur as the second byte of a GBK
// character, so a byte search is exact.
LineSpan ValueSpan(const std::string &text, const LineSpan &line) {
    size_t at = text.find('=', line.begin);
    if (at == std::string::npos || at >= line.end) return {line.end, line.end};
    size_t begin = at + 1;
    while (begin < line.end && IsBlank(text[begin])) ++begin;
    size_t end = begin;
    while (end < line.end && text[end] != ';') ++end;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return {begin, end};
}

struct KeyPlace {
    const ScannedSection *section = nullptr;
    const ScannedKey *key = nullptr;
};

bool FindKey(const ScannedTemplate &scan, int block, const std::string &gbkSection, const std::string &gbkKey,
             KeyPlace *place) {
    if (block < 0 || block >= static_cast<int>(scan.blocks.size())) return false;
    for (const ScannedSection &section : scan.blocks[static_cast<size_t>(block)].sections) {
        if (section.name != gbkSection) continue;
        place->section = &section;
        for (const ScannedKey &key : section.keys) {
            if (key.key == gbkKey) {
                place->key = &key;
                break;
            }
        }
        return true;  // only the first section of a name counts
    }
    return false;
}

bool CheckValue(const std::string &utf8, const std::string &gbk, std::string *error) {
    if (utf8.find_first_of("\r\n;[]") != std::string::npos) {
        *error = "a value cannot hold a line break, \";\", \"[\" or \"]\"";
        return false;
    }
    if (gbk.size() > kTextValueLimit) {
        *error = "a value holds at most " + std::to_string(kTextValueLimit) + " bytes, not " +
                 std::to_string(gbk.size());
        return false;
    }
    return true;
}

// A section or key name that a new line can hold and the reader finds again.
bool NameFits(const std::string &name) {
    return !name.empty() && name.find_first_of("\r\n;[]=\t") == std::string::npos && name.front() != ' ' &&
           name.back() != ' ';
}

// A section the block lacks goes right before the line that ends the block, so it belongs to
// that block and no key of another section is taken into it.
bool AddSection(std::string *text, const ScannedBlock &block, const std::string &gbkSection, const std::string &gbkKey,
                const std::string &gbkValue, std::string *error) {
    const std::vector<LineSpan> lines = LineSpans(*text);
    if (block.markerLine < 1 || block.markerLine > static_cast<int>(lines.size())) {
        *error = "a section can only be added to a block that ends with \"" + std::string(kBlockMarker) + "\"";
        return false;
    }
    const LineSpan &line = lines[static_cast<size_t>(block.markerLine - 1)];
    const size_t marker = text->find(kBlockMarker, line.begin);
    for (size_t i = line.begin; i < marker && i < line.end; ++i) {
        if (!IsBlank((*text)[i])) {
            *error = "a section can only be added before a line that holds nothing but \"" +
                     std::string(kBlockMarker) + "\"";
            return false;
        }
    }
    const std::string end = LineEndOf(*text);
    text->insert(line.begin, "[" + gbkSection + "]" + end + gbkKey + " = " + gbkValue + end);
    return true;
}

bool ApplyOne(std::string *text, const TemplateEdit &edit, std::string *error) {
    const std::string where = "[" + edit.section + "] " + edit.key;
    if (!NameFits(edit.section) || !NameFits(edit.key)) {
        *error = "an edit needs a section and a key, each without blanks around it, a line break, "
                 "\";\", \"[\", \"]\", \"=\" or a TAB";
        return false;
    }
    std::string gbkSection, gbkKey, gbkValue, reason;
    if (!Utf8ToGbk(edit.section, &gbkSection, &reason) || !Utf8ToGbk(edit.key, &gbkKey, &reason) ||
        !Utf8ToGbk(edit.value, &gbkValue, &reason)) {
        *error = where + ": " + reason;
        return false;
    }
    if (!CheckValue(edit.value, gbkValue, &reason)) {
        *error = where + ": " + reason;
        return false;
    }
    const ScannedTemplate scan = ScanTemplateText(*text);
    KeyPlace place;
    if (!FindKey(scan, edit.block, gbkSection, gbkKey, &place)) {
        if (edit.block < 0 || edit.block >= static_cast<int>(scan.blocks.size())) {
            *error = "the template has no block " + std::to_string(edit.block + 1);
            return false;
        }
        if (AddSection(text, scan.blocks[static_cast<size_t>(edit.block)], gbkSection, gbkKey, gbkValue, &reason)) {
            return true;
        }
        *error = where + ": " + reason;
        return false;
    }
    const std::vector<LineSpan> lines = LineSpans(*text);
    const int known = place.key != nullptr ? place.key->line
                      : place.section->keys.empty() ? place.section->line : place.section->keys.back().line;
    if (known < 1 || known > static_cast<int>(lines.size())) {
        *error = "[" + edit.section + "] cannot be found again in the text";
        return false;
    }
    if (place.key != nullptr) {
        const LineSpan value = ValueSpan(*text, lines[static_cast<size_t>(place.key->line - 1)]);
        text->replace(value.begin, value.end - value.begin, gbkValue);
        return true;
    }
    // A new key goes after the section's last key line, or right under its header.
    const int after = place.section->keys.empty() ? place.section->line : place.section->keys.back().line;
    const LineSpan &line = lines[static_cast<size_t>(after - 1)];
    const std::string end = LineEndOf(*text);
    if (line.end == text->size()) {
        text->append(end + gbkKey + " = " + gbkValue);
    } else {
        size_t next = line.end + (text->compare(line.end, 2, "\r\n") == 0 ? 2 : 1);
        text->insert(next, gbkKey + " = " + gbkValue + end);
    }
    return true;
}

}  // namespace

bool ApplyTemplateEdits(const std::string &gbkText, const std::vector<TemplateEdit> &edits, std::string *out,
                        std::string *error) {
    std::string text = gbkText;
    for (const TemplateEdit &edit : edits) {
        if (!ApplyOne(&text, edit, error)) return false;
    }
    *out = std::move(text);
    return true;
}

}  // namespace invoiceprint
