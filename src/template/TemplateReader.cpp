#include "template/TemplateReader.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace invoiceprint {
namespace {

constexpr char kTab = '\t';

bool IsLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Length of the GBK character starting at text[i] within a text of length bytes: 2 for a lead
// byte followed by a trail byte, else 1.
size_t CharLength(const char *text, size_t i, size_t length) {
    if (i + 1 < length && IsLeadByte(static_cast<unsigned char>(text[i])) &&
        IsTrailByte(static_cast<unsigned char>(text[i + 1]))) {
        return 2;
    }
    return 1;
}

// One line as the lookups see it: leading blanks skipped, cut at the window (never inside a
// character) so that no line of any length can overrun the work area.
class LineWindow {
public:
    explicit LineWindow(const char *line) {
        while (*line == ' ' || *line == kTab) ++line;
        size_t available = std::strlen(line);
        size_t i = 0;
        while (i < available) {
            size_t step = CharLength(line, i, available);
            if (i + step > static_cast<size_t>(kTemplateLineWindow)) break;
            i += step;
        }
        std::memcpy(bytes_.data(), line, i);
        bytes_[i] = '\0';
        length_ = i;
    }

    std::string_view view() const { return std::string_view(bytes_.data(), length_); }

    // True when the line holds a "[" of its own. A "[" that is the second byte of a two-byte
    // character belongs to that character: names and captions with such characters are common
    // and must not end their section.
    bool HasOpeningBracket() const {
        for (size_t i = 0; i < length_;) {
            size_t step = CharLength(bytes_.data(), i, length_);
            if (step == 1 && bytes_[i] == '[') return true;
            i += step;
        }
        return false;
    }

private:
    std::array<char, kTemplateLineWindow + 1> bytes_{};
    size_t length_ = 0;
};

// Whether a line's window begins with a section header, without copying the line: a header of
// at most the window's size that the line begins with (after its blanks) lies wholly inside the
// window, and a longer one can never match it. Every lookup scans the block from its top for the
// header, so this runs for every line before the section on every lookup.
bool BeginsWith(const char *line, const std::string &header) {
    if (header.size() > static_cast<size_t>(kTemplateLineWindow)) return false;
    while (*line == ' ' || *line == kTab) ++line;
    return line[0] == header[0] && std::strncmp(line, header.c_str(), header.size()) == 0;
}

}  // namespace

int TerminateLines(char *text, int length) {
    if (length <= 0) return 0;
    for (int i = 0; i < length; ++i) {
        if (text[i] == '\r' || text[i] == '\n') text[i] = '\0';
    }
    return length;
}

int RemoveByte(char *text, int length, char byte) {
    if (length <= 0) return 0;
    int kept = 0;
    for (int i = 0; i < length; ++i) {
        if (text[i] != byte) text[kept++] = text[i];
    }
    std::memset(text + kept, 0, static_cast<size_t>(length - kept));
    text[kept] = '\0';
    return kept;
}

int SplitLines(char *text, int length, TemplateLines *lines) {
    lines->lines_.clear();
    int ends = 0;
    for (int pos = 0; pos < length - 1;) {
        if (text[pos] == '\0' && text[pos + 1] == '\0') {
            ++ends;
            pos += 2;
        } else {
            ++pos;
        }
    }
    if (ends == 0) return -1;

    // Lines are found again by their string lengths; where a stray single NUL put the text out
    // of step with the pairs counted above, the remaining entries stay null.
    lines->lines_.assign(static_cast<size_t>(ends), nullptr);
    lines->lines_[0] = text;
    size_t start = 0;
    for (int filled = 1; filled < ends; ++filled) {
        size_t next = start + strnlen(text + start, static_cast<size_t>(length) - start) + 2;
        if (next + 1 >= static_cast<size_t>(length)) break;
        lines->lines_[static_cast<size_t>(filled)] = text + next;
        start = next;
    }
    return ends;
}

void StripComments(const TemplateLines &lines) {
    for (int i = 0; i < lines.count(); ++i) {
        char *line = lines.line(i);
        if (line == nullptr) continue;
        if (char *semicolon = std::strchr(line, ';')) *semicolon = '\0';
    }
}

int TrimSpaces(char *text, int length) {
    if (length <= 0) return 0;
    int end = static_cast<int>(strnlen(text, static_cast<size_t>(length)));
    int begin = 0;
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    int kept = end - begin;
    std::memmove(text, text + begin, static_cast<size_t>(kept));
    std::memset(text + kept, 0, static_cast<size_t>(length - kept));
    return length;
}

int PrepareTemplateBlock(char *block, int length, TemplateLines *lines) {
    if (length < 1 || TerminateLines(block, length) != length) return -1;
    int kept = RemoveByte(block, length, kTab);
    if (kept < 1 || kept > length) return -1;
    if (SplitLines(block, kept, lines) < 0) return -1;
    StripComments(*lines);
    return 0;
}

int GetKeyText(const TemplateLines &lines, const char *section, const char *key,
               const char *defaultText, char *destination, int destinationSize) {
    if (destinationSize < 1) return -1;
    std::memset(destination, 0, static_cast<size_t>(destinationSize));
    size_t defaultLength = std::strlen(defaultText);
    if (lines.count() == 0 || lines.line(0) == nullptr ||
        defaultLength > static_cast<size_t>(destinationSize - 1)) {
        return -1;
    }

    const std::string header = std::string("[") + section + "]";
    const std::string_view searched(key);
    int i = 0;
    for (; i < lines.count(); ++i) {
        if (lines.line(i) == nullptr) continue;
        if (BeginsWith(lines.line(i), header)) break;
    }

    for (++i; i < lines.count(); ++i) {
        if (lines.line(i) == nullptr) continue;
        LineWindow window(lines.line(i));
        if (window.HasOpeningBracket()) break;
        std::string_view text = window.view();
        size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        if (text.substr(0, equals).find(searched) == std::string_view::npos) continue;

        std::array<char, kTemplateLineWindow + 1> value{};
        std::string_view raw = text.substr(equals + 1);
        std::memcpy(value.data(), raw.data(), raw.size());
        TrimSpaces(value.data(), static_cast<int>(value.size()));
        size_t valueLength = std::strlen(value.data());
        if (valueLength > static_cast<size_t>(destinationSize - 1)) break;
        std::memcpy(destination, value.data(), valueLength);
        return static_cast<int>(valueLength);
    }

    std::memset(destination, 0, static_cast<size_t>(destinationSize));
    std::memcpy(destination, defaultText, defaultLength);
    return static_cast<int>(defaultLength);
}

int GetKeyInt(const TemplateLines &lines, const char *section, const char *key, int defaultValue) {
    std::array<char, 255> value{};
    if (GetKeyText(lines, section, key, "", value.data(), static_cast<int>(value.size())) < 0) {
        return defaultValue;
    }
    return ParseDecimal(value.data());
}

int ParseDecimal(const char *text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10u + static_cast<uint32_t>(*text - '0');
    }
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

int NormalizeLineEnds(const char *text, int length, std::vector<char> *out) {
    out->clear();
    if (length <= 0) {
        out->push_back('\0');
        return 0;
    }
    out->reserve(static_cast<size_t>(length) * 2 + 1);
    for (int i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            out->push_back('\r');
            out->push_back('\n');
            if (c == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
        } else {
            out->push_back(c);
        }
    }
    int result = static_cast<int>(out->size());
    out->push_back('\0');
    return result;
}

}  // namespace invoiceprint
