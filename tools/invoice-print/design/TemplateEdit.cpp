#include "design/TemplateEdit.h"

#include <algorithm>
#include <utility>

#include "lint/TemplateOutline.h"
#include "template/TemplateLoader.h"
#include "TextCodec.h"

namespace invoiceprint {
namespace {

constexpr size_t kTextValueLimit = 200;

struct LineSpan {
    size_t begin;
    size_t end;  // the line end excluded
};

// Lines numbered as the library's reader numbers them (CR LF, a lone LF and a lone CR each end a line),
// so an outlined key's line number finds its bytes here.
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
    const OutlineSection *section = nullptr;
    const OutlineKey *key = nullptr;
};

bool FindKey(const TemplateOutline &outline, int block, const std::string &gbkSection, const std::string &gbkKey,
             KeyPlace *place) {
    if (block < 0 || block >= static_cast<int>(outline.blocks.size())) return false;
    for (const OutlineSection &section : outline.blocks[static_cast<size_t>(block)].sections) {
        if (section.name != gbkSection) continue;
        place->section = &section;
        for (const OutlineKey &key : section.keys) {
            if (key.key == gbkKey) {
                place->key = &key;
                break;
            }
        }
        return true;  // only the first section of a name counts
    }
    return false;
}

// Control bytes (ESC, VT, FF, ...) are printer commands or line ends to one reader or another,
// never text a person typed into a field.
bool HasControlByte(const std::string &text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

bool CheckValue(const std::string &utf8, const std::string &gbk, std::string *error) {
    if (utf8.find_first_of("\r\n;[]") != std::string::npos) {
        *error = "a value cannot hold a line break, \";\", \"[\" or \"]\"";
        return false;
    }
    if (HasControlByte(utf8)) {
        *error = "a value cannot hold a control character";
        return false;
    }
    if (utf8.find(kTemplateBlockEnd) != std::string::npos) {
        *error = "a value cannot hold \"" + std::string(kTemplateBlockEnd) + "\", which ends a block";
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
    return !name.empty() && name.find_first_of(";[]=") == std::string::npos && !HasControlByte(name) &&
           name.find(kTemplateBlockEnd) == std::string::npos && name.front() != ' ' && name.back() != ' ';
}

// The edited text reads back as the text before with exactly this one value set: the same
// blocks, the same sections with the same keys and values in the same order, the edited key
// holding the value (added to its section, or in a section added last to its block).
bool ReadsBackAsEdited(const TemplateOutline &before, const TemplateOutline &after, int block,
                       const std::string &gbkSection, const std::string &gbkKey, const std::string &gbkValue) {
    if (before.blocks.size() != after.blocks.size() || before.markerCount != after.markerCount) return false;
    bool found = false;
    for (size_t b = 0; b < before.blocks.size(); ++b) {
        const std::vector<OutlineSection> &was = before.blocks[b].sections;
        const std::vector<OutlineSection> &now = after.blocks[b].sections;
        if (before.blocks[b].strayKeys.size() != after.blocks[b].strayKeys.size()) return false;
        const bool edited = static_cast<int>(b) == block;
        if (now.size() != was.size() && !(edited && now.size() == was.size() + 1)) return false;
        bool firstOfName = true;
        for (size_t s = 0; s < now.size(); ++s) {
            const bool target = edited && now[s].name == gbkSection && firstOfName;
            if (target) firstOfName = false;
            if (s == was.size()) {
                // The added section: the edited key alone.
                if (!target || now[s].keys.size() != 1 || now[s].keys[0].key != gbkKey ||
                    now[s].keys[0].value != gbkValue) {
                    return false;
                }
                found = true;
                continue;
            }
            if (now[s].name != was[s].name) return false;
            // The keys expected: those it had, the edited one set or added after the last.
            std::vector<std::pair<std::string, std::string>> expected;
            for (const OutlineKey &key : was[s].keys) expected.emplace_back(key.key, key.value);
            if (target) {
                auto place = std::find_if(expected.begin(), expected.end(),
                                          [&](const auto &key) { return key.first == gbkKey; });
                if (place != expected.end()) {
                    place->second = gbkValue;
                } else {
                    expected.emplace_back(gbkKey, gbkValue);
                }
                found = true;
            }
            if (now[s].keys.size() != expected.size()) return false;
            for (size_t k = 0; k < expected.size(); ++k) {
                if (now[s].keys[k].key != expected[k].first || now[s].keys[k].value != expected[k].second) return false;
            }
        }
    }
    return found;
}

// A section the block lacks goes right before the line that ends the block, so it belongs to
// that block and no key of another section is taken into it.
bool AddSection(std::string *text, const OutlineBlock &block, const std::string &gbkSection, const std::string &gbkKey,
                const std::string &gbkValue, std::string *error) {
    const std::vector<LineSpan> lines = LineSpans(*text);
    if (block.markerLine < 1 || block.markerLine > static_cast<int>(lines.size())) {
        *error = "a section can only be added to a block that ends with \"" + std::string(kTemplateBlockEnd) + "\"";
        return false;
    }
    const LineSpan &line = lines[static_cast<size_t>(block.markerLine - 1)];
    const size_t marker = text->find(kTemplateBlockEnd, line.begin);
    for (size_t i = line.begin; i < marker && i < line.end; ++i) {
        if (!IsBlank((*text)[i])) {
            *error = "a section can only be added before a line that holds nothing but \"" +
                     std::string(kTemplateBlockEnd) + "\"";
            return false;
        }
    }
    const std::string end = LineEndOf(*text);
    text->insert(line.begin, "[" + gbkSection + "]" + end + gbkKey + " = " + gbkValue + end);
    return true;
}

bool ApplyInPlace(std::string *text, const TemplateEdit &edit, std::string *error) {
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
    const TemplateOutline outline = OutlineTemplateText(*text);
    KeyPlace place;
    if (!FindKey(outline, edit.block, gbkSection, gbkKey, &place)) {
        if (edit.block < 0 || edit.block >= static_cast<int>(outline.blocks.size())) {
            *error = "the template has no block " + std::to_string(edit.block + 1);
            return false;
        }
        if (AddSection(text, outline.blocks[static_cast<size_t>(edit.block)], gbkSection, gbkKey, gbkValue, &reason)) {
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

// An edit whose result does not read back as exactly that value in that place (a value the
// reader trims, a line the reader takes apart otherwise) is refused, so a save never changes
// more of the template than the person changed.
bool ApplyOne(std::string *text, const TemplateEdit &edit, std::string *error) {
    std::string edited = *text;
    if (!ApplyInPlace(&edited, edit, error)) return false;
    std::string gbkSection, gbkKey, gbkValue, reason;
    Utf8ToGbk(edit.section, &gbkSection, &reason);
    Utf8ToGbk(edit.key, &gbkKey, &reason);
    Utf8ToGbk(edit.value, &gbkValue, &reason);
    if (!ReadsBackAsEdited(OutlineTemplateText(*text), OutlineTemplateText(edited), edit.block, gbkSection, gbkKey,
                           gbkValue)) {
        *error = "[" + edit.section + "] " + edit.key + ": the template would not read back as this value "
                 "(blanks around it, or a line the reader takes otherwise)";
        return false;
    }
    *text = std::move(edited);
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
