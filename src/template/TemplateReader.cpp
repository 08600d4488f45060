#include "template/TemplateReader.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/GbkBytes.h"

namespace invoiceprint {
namespace {

constexpr char kTab = '\t';

// One line as the lookups keep it.
struct IndexedLine {
    const char *text = nullptr;  // after the leading blanks
    size_t length = 0;           // of the whole rest of the line
    bool bracket = false;        // a header, or a line that holds a "[" of its own
    bool key = false;            // a key line: keyPart and value as the reader found them
    std::string_view keyPart;
    std::string_view value;
};

// The first CR or LF in [from, end), or end: two vector scans instead of a test of every byte.
template <typename Char>
Char *FindLineEnd(Char *from, Char *end) {
    const void *lf = std::memchr(from, '\n', static_cast<size_t>(end - from));
    Char *limit = lf != nullptr ? from + (static_cast<const char *>(lf) - from) : end;
    const void *cr = std::memchr(from, '\r', static_cast<size_t>(limit - from));
    return cr != nullptr ? from + (static_cast<const char *>(cr) - from) : limit;
}

// Reads one placed line: leading blanks skipped, cut at the window (never inside a character)
// so that no line of any length can overrun the work area.
TemplateLine ReadLine(const char *line, int number) {
    TemplateLine out;
    out.number = number;
    while (*line == ' ' || *line == kTab) ++line;
    const size_t length = std::strlen(line);
    out.text = std::string_view(line, length);
    // Only a line longer than the window needs its characters walked to find the cut.
    size_t i = length;
    if (length > static_cast<size_t>(kTemplateLineWindow)) {
        i = 0;
        while (i < length) {
            size_t step = GbkCharLength(line, i, length);
            if (i + step > static_cast<size_t>(kTemplateLineWindow)) break;
            i += step;
        }
    }
    out.window = i;
    const std::string_view window(line, out.window);
    // A "[" that is the second byte of a two-byte character belongs to that character: names
    // and captions with such characters are common and must not end their section.
    bool bracket = false;
    if (window.find('[') != std::string_view::npos) {
        for (size_t j = 0; j < out.window;) {
            size_t step = GbkCharLength(line, j, out.window);
            if (step == 1 && line[j] == '[') {
                bracket = true;
                break;
            }
            j += step;
        }
    }
    const size_t equals = window.find('=');
    if (out.window > 0 && line[0] == '[') {
        out.kind = TemplateLineKind::Header;
        const size_t close = window.find(']');
        out.closed = close != std::string_view::npos;
        if (out.closed) out.name = window.substr(1, close - 1);
    } else if (bracket) {
        out.kind = TemplateLineKind::Bracket;
    } else if (equals != std::string_view::npos) {
        out.kind = TemplateLineKind::Key;
        out.keyPart = window.substr(0, equals);
        std::string_view value = window.substr(equals + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
        out.value = value;
    } else {
        out.kind = length == 0 ? TemplateLineKind::Blank : TemplateLineKind::Other;
    }
    return out;
}

}  // namespace

// The lines as the lookups keep them, filled by the walk that reports them.
class TemplateLineIndex : public TemplateReadHandler {
public:
    explicit TemplateLineIndex(int count) { lines_.reserve(static_cast<size_t>(count)); }

    void OnLine(const TemplateLine &line) override {
        IndexedLine kept;
        kept.text = line.text.data();
        kept.length = line.text.size();
        kept.bracket = line.kind == TemplateLineKind::Header || line.kind == TemplateLineKind::Bracket;
        kept.key = line.kind == TemplateLineKind::Key;
        kept.keyPart = line.keyPart;
        kept.value = line.value;
        if (line.kind == TemplateLineKind::Header) headers_.push_back(count());
        lines_.push_back(kept);
    }

    // The line of the first header "[section]" a line begins with (after its blanks; anything may
    // follow), or -1. The loader asks for one section many times in a row, so the last answer is
    // kept.
    int FindSection(const char *section) const {
        const std::string_view name(section);
        if (lastSectionLine_ != kNotAsked && name == lastSection_) return lastSectionLine_;
        lastSection_.assign(name);
        lastSectionLine_ = -1;
        // A header longer than the window could never have been matched.
        if (name.size() + 2 <= static_cast<size_t>(kTemplateLineWindow)) {
            for (int i : headers_) {
                const IndexedLine &line = lines_[static_cast<size_t>(i)];
                if (line.length >= name.size() + 2 && line.text[name.size() + 1] == ']' &&
                    std::memcmp(line.text + 1, name.data(), name.size()) == 0) {
                    lastSectionLine_ = i;
                    break;
                }
            }
        }
        return lastSectionLine_;
    }

    int count() const { return static_cast<int>(lines_.size()); }
    const IndexedLine &line(int i) const { return lines_[static_cast<size_t>(i)]; }

private:
    static constexpr int kNotAsked = -2;
    std::vector<IndexedLine> lines_;
    std::vector<int> headers_;  // lines that begin with "["
    mutable std::string lastSection_;
    mutable int lastSectionLine_ = kNotAsked;
};

TemplateReadHandler::~TemplateReadHandler() = default;
void TemplateReadHandler::OnLineEnd(int, TemplateLineEnd) {}
void TemplateReadHandler::OnMissingMarker(int) {}
void TemplateReadHandler::OnBlock(const TemplateBlockSpan &) {}
void TemplateReadHandler::OnLine(const TemplateLine &) {}
void TemplateReadHandler::OnSection(int, std::string_view) {}
void TemplateReadHandler::OnKey(int, std::string_view, std::string_view) {}
void TemplateReadHandler::OnBlockLines(const TemplateBlockSpan &, const TemplateLines &) {}
void TemplateReadHandler::OnTextAfterBlocks(int) {}

TemplateLines::TemplateLines() = default;
TemplateLines::~TemplateLines() = default;

const TemplateLineIndex &TemplateLines::index() const {
    if (!index_) ReadTemplateLines(*this, 1, nullptr);
    return *index_;
}

void ReadTemplateLines(const TemplateLines &lines, int firstLine, TemplateReadHandler *handler) {
    auto index = std::make_unique<TemplateLineIndex>(lines.count());
    for (int i = 0; i < lines.count(); ++i) {
        // Entries not placed stand only after the last placed one.
        const char *text = lines.line(i);
        if (text == nullptr) break;
        const TemplateLine line = ReadLine(text, firstLine + i);
        index->OnLine(line);
        if (handler == nullptr) continue;
        handler->OnLine(line);
        if (line.kind == TemplateLineKind::Header && line.closed) handler->OnSection(line.number, line.name);
        if (line.kind == TemplateLineKind::Key) handler->OnKey(line.number, line.keyPart, line.value);
    }
    lines.index_ = std::move(index);
}

void TemplateLines::dropIndex() const { index_.reset(); }

int TerminateLines(char *text, int length) {
    if (length <= 0) return 0;
    char *const end = text + length;
    for (char *p = text; (p = FindLineEnd(p, end)) != end;) *p++ = '\0';
    return length;
}

int RemoveByte(char *text, int length, char byte) {
    if (length <= 0) return 0;
    // Runs between the removed bytes move down whole; a text without the byte is only scanned.
    char *const end = text + length;
    char *gap = static_cast<char *>(std::memchr(text, byte, static_cast<size_t>(length)));
    if (gap == nullptr) {
        *end = '\0';
        return length;
    }
    char *out = gap;
    for (char *run = gap + 1; run < end;) {
        char *next = static_cast<char *>(std::memchr(run, byte, static_cast<size_t>(end - run)));
        char *runEnd = next == nullptr ? end : next;
        std::memmove(out, run, static_cast<size_t>(runEnd - run));
        out += runEnd - run;
        run = runEnd + 1;
    }
    const int kept = static_cast<int>(out - text);
    std::memset(out, 0, static_cast<size_t>(length - kept));
    text[kept] = '\0';
    return kept;
}

int SplitLines(char *text, int length, TemplateLines *lines) {
    lines->dropIndex();
    lines->lines_.clear();
    int ends = 0;
    // Pairs are counted from the left: a NUL that begins a pair is never the second of another.
    for (int pos = 0; pos < length - 1;) {
        const void *nul = std::memchr(text + pos, '\0', static_cast<size_t>(length - 1 - pos));
        if (nul == nullptr) break;
        pos = static_cast<int>(static_cast<const char *>(nul) - text);
        if (text[pos + 1] == '\0') {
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
    lines.dropIndex();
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

    const TemplateLineIndex &index = lines.index();
    const std::string_view searched(key);
    // A missing section is searched from past the last line: nothing is found.
    const int header = index.FindSection(section);
    const int first = header < 0 ? index.count() : header + 1;
    for (int i = first; i < index.count(); ++i) {
        const IndexedLine &line = index.line(i);
        if (line.bracket) break;
        if (!line.key || line.keyPart.find(searched) == std::string_view::npos) continue;
        if (line.value.size() > static_cast<size_t>(destinationSize - 1)) break;
        std::memcpy(destination, line.value.data(), line.value.size());
        return static_cast<int>(line.value.size());
    }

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

int NormalizeLineEnds(const char *text, int length, std::vector<char> *out, TemplateReadHandler *handler) {
    out->clear();
    if (length <= 0) {
        out->push_back('\0');
        return 0;
    }
    out->resize(static_cast<size_t>(length) * 2 + 1);
    char *to = out->data();
    const char *from = text;
    const char *const end = text + length;
    int line = 0;
    while (from < end) {
        // Text between line ends is copied a run at a time.
        const char *run = from;
        from = FindLineEnd(from, end);
        std::memcpy(to, run, static_cast<size_t>(from - run));
        to += from - run;
        if (from == end) break;
        const bool pair = *from == '\r' && from + 1 < end && from[1] == '\n';
        if (handler != nullptr) {
            handler->OnLineEnd(++line, pair ? TemplateLineEnd::CrLf : *from == '\n' ? TemplateLineEnd::Lf
                                                                                     : TemplateLineEnd::Cr);
        }
        *to++ = '\r';
        *to++ = '\n';
        from += pair ? 2 : 1;
    }
    const int result = static_cast<int>(to - out->data());
    *to = '\0';
    out->resize(static_cast<size_t>(result) + 1);
    return result;
}

}  // namespace invoiceprint
