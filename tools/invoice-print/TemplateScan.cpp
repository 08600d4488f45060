/*
 * Cuts a template's raw bytes into at most three blocks at the end markers, and the blocks into
 * sections and keys, with a line number on each. ScanTemplateText splits the whole text into
 * physical lines once, then clips those lines to each block's byte range and feeds them to a new
 * BlockReader, which fills that block. Both steps and the reader append to the remarks of one
 * ScannedTemplate, and no oddity raises an error to the caller. Remarks therefore stand in the
 * order they were found, line ends first and then block by block, not sorted by line.
 */
#include "TemplateScan.h"

#include <algorithm>

#include "TextCodec.h"
#include "common/GbkBytes.h"

namespace invoiceprint {
namespace {

// sizeof counts the terminating NUL of the literal, so 7 - 1 gives the 6 bytes to step over.
constexpr size_t kMarkerLength = sizeof kBlockMarker - 1;
// Bytes of a line after its leading blanks that the library looks at.
constexpr size_t kLineWindow = 255;

// A line as offsets into the template text rather than a copy, so that it can be clipped to a
// block that begins or ends inside it. Numbers count from 1.
struct PhysicalLine {
    size_t begin;
    size_t end;  // the line end excluded
    int number;
};

std::vector<PhysicalLine> SplitPhysicalLines(const std::string &text, ScannedTemplate *out) {
    std::vector<PhysicalLine> lines;
    int loneLf = 0, loneCr = 0, firstLoneLf = 0, firstLoneCr = 0;
    size_t begin = 0;
    int number = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back({begin, i, number});
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Steps over the LF of a CR LF; without this the pair would count as two lines and its
            // LF as a lone one.
            ++i;
        } else if (text[i] == '\n') {
            if (loneLf++ == 0) firstLoneLf = number;
        } else {
            if (loneCr++ == 0) firstLoneCr = number;
        }
        begin = i + 1;
        ++number;
    }
    // Text after the last line end is a line too. A text that closes with a line end gets no extra
    // empty line, and an empty text gives no lines.
    if (begin < text.size()) lines.push_back({begin, text.size(), number});
    if (loneLf > 0) {
        out->remarks.push_back({firstLoneLf, false,
                                std::to_string(loneLf) + (loneLf == 1 ? " line ends" : " lines end") +
                                    " in a lone LF (the first here); templates use CR LF, and a reader "
                                    "that follows the format strictly reads the lines after it out of step"});
    }
    if (loneCr > 0) {
        out->remarks.push_back({firstLoneCr, false,
                                std::to_string(loneCr) + (loneCr == 1 ? " line ends" : " lines end") +
                                    " in a lone CR (the first here); templates use CR LF"});
    }
    return lines;
}

// An offset on a line's first end byte still belongs to that line. Offsets past the last line give
// the last number, and a text without lines gives 1.
int LineOf(const std::vector<PhysicalLine> &lines, size_t offset) {
    for (const auto &line : lines) {
        if (offset <= line.end) return line.number;
    }
    return lines.empty() ? 1 : lines.back().number;
}

bool IsBlank(const std::string &text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::string Trim(const std::string &text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Finds the first "[" that is a character of its own, not the second byte of a GBK character.
size_t FindOpenBracket(const std::string &text) {
    // Steps by whole characters: "[" is 0x5B, which is also a valid second byte in GBK, so a plain
    // byte search could stop inside a character.
    for (size_t i = 0; i < text.size(); i += GbkCharLength(text.data(), i, text.size())) {
        if (text[i] == '[') return i;
    }
    return std::string::npos;
}

class BlockReader {
public:
    BlockReader(ScannedBlock *block, ScannedTemplate *out) : block_(block), out_(out) {}

    // Takes one line, already clipped to the block. TABs go first, then the comment, then the
    // leading blanks, so the length and bracket tests below see what is left after all three.
    void Line(const std::string &raw, int number) {
        std::string text;
        for (char c : raw) {
            if (c != '\t') text += c;
        }
        // A byte search is enough here: ";" is 0x3B, and second bytes of GBK characters start at
        // 0x40.
        const size_t comment = text.find(';');
        if (comment != std::string::npos) text.erase(comment);
        const size_t start = text.find_first_not_of(' ');
        if (start == std::string::npos) return;
        text.erase(0, start);

        if (text.size() > kLineWindow) {
            Remark(number, false,
                   "the line is " + std::to_string(text.size()) +
                       " bytes long after its leading blanks; only the first 255 take part in matching");
        }
        for (size_t i = 0; i < text.size(); ++i) {
            // A second byte is never at offset 0, so i - 1 below stays inside the text.
            if (text[i] == '[' && IsSecondByteOfCharacter(text, i)) {
                Remark(number, false,
                       "the character \"" + GbkToUtf8Text(text.substr(i - 1, 2)) +
                           "\" has \"[\" as its second byte; a reader that tests bytes ends the section here");
            }
        }

        const size_t bracket = FindOpenBracket(text);
        if (bracket == 0) {
            const size_t close = text.find(']');
            if (close == std::string::npos) {
                Remark(number, true, "a section header without \"]\" is never found, and ends the section before it");
                // With no open section, the keys that follow go to strayKeys.
                section_ = nullptr;
                return;
            }
            block_->sections.push_back({number, text.substr(1, close - 1), {}});
            // The pointer leads into the vector, and the next push_back may move its elements.
            // That is harmless because section_ is set anew right after each one.
            section_ = &block_->sections.back();
            return;
        }
        // Tested before "=", so "A=b[1]" is not recorded as a key at all; it only closes the
        // section.
        if (bracket != std::string::npos) {
            if (section_ != nullptr) {
                Remark(number, false,
                       "this line holds a \"[\", which ends section [" + GbkToUtf8Text(section_->name) +
                           "]: no key after it is read until the next section header");
            }
            section_ = nullptr;
            return;
        }

        // The first "=" divides the line: "a = b=c" gives keyPart "a " with its blank, key "a" and
        // value "b=c".
        const size_t equals = text.find('=');
        if (equals == std::string::npos) {
            Remark(number, false, "this line is neither a section header, a key line nor a comment; it is ignored");
            return;
        }
        ScannedKey key;
        key.line = number;
        key.keyPart = text.substr(0, equals);
        key.key = Trim(key.keyPart);
        key.value = Trim(text.substr(equals + 1));
        if (section_ != nullptr) {
            section_->keys.push_back(key);
        } else {
            block_->strayKeys.push_back(key);
        }
    }

private:
    void Remark(int line, bool error, const std::string &text) { out_->remarks.push_back({line, error, text}); }

    // Neither pointer is owned; the block and the result must outlive the reader.
    ScannedBlock *block_;
    ScannedTemplate *out_;
    ScannedSection *section_ = nullptr;
};

}  // namespace

// Walks from the start because a byte's role in GBK depends on the bytes before it. The text must
// therefore begin on a character boundary, and the cost grows with at.
bool IsSecondByteOfCharacter(const std::string &text, size_t at) {
    size_t i = 0;
    while (i < at) {
        const size_t n = GbkCharLength(text.data(), i, text.size());
        if (n == 2 && i + 1 == at) return true;
        i += n;
    }
    return false;
}

ScannedTemplate ScanTemplateText(const std::string &text) {
    ScannedTemplate out;
    const std::vector<PhysicalLine> lines = SplitPhysicalLines(text, &out);

    const char *blockNames[] = {"invoice block", "first summary block", "second summary block"};
    size_t start = 0;
    out.blocks.reserve(3);
    for (int b = 0; b < 3; ++b) {
        // Searches the raw text, before TABs and comments are dropped, so a marker broken by a TAB
        // is not found.
        const size_t marker = text.find(kBlockMarker, start);
        ScannedBlock block;
        block.firstLine = LineOf(lines, start);
        const size_t end = marker == std::string::npos ? text.size() : marker;
        if (marker == std::string::npos) {
            out.remarks.push_back({0, true,
                                   std::string("the ") + blockNames[b] + " has no \"" + kBlockMarker +
                                       "\": a template holds three blocks, each ended by a line \"" +
                                       kBlockMarker + "\"; the library does not load it"});
            // Nothing is left to read, so no block is added and blocks stays shorter than three.
            // If text is left, it is still read as a block whose markerLine stays 0.
            if (start >= text.size()) break;
        } else {
            ++out.markerCount;
            block.markerLine = LineOf(lines, marker);
            size_t lineStart = marker;
            while (lineStart > 0 && text[lineStart - 1] != '\n' && text[lineStart - 1] != '\r') --lineStart;
            if (!IsBlank(text.substr(lineStart, marker - lineStart))) {
                out.remarks.push_back({block.markerLine, false,
                                       std::string("this \"") + kBlockMarker +
                                           "\" stands inside a line (also behind a \";\" it counts): the " +
                                           blockNames[b] + " ends right before it"});
            }
        }
        // Empty means no byte at all before the marker; a block holding just a blank line is not
        // empty.
        block.empty = end == start;
        if (block.empty) {
            out.remarks.push_back({block.firstLine, true,
                                   std::string("the ") + blockNames[b] + " is empty; the library does not load it"});
        }

        BlockReader reader(&block, &out);
        for (const auto &line : lines) {
            // A line with a marker inside it is shared: of "A=1+++endB=2", the first block reads
            // "A=1" and the next one "B=2", both under the same line number.
            const size_t from = std::max(line.begin, start);
            const size_t to = std::min(line.end, end);
            if (from >= to && !(line.begin >= start && line.begin < end)) continue;
            if (from < to) reader.Line(text.substr(from, to - from), line.number);
        }
        out.blocks.push_back(std::move(block));
        if (marker == std::string::npos) break;

        // Skips one line end at most, so a blank line after the marker belongs to the next block.
        start = marker + kMarkerLength;
        if (start < text.size() && text[start] == '\r') ++start;
        if (start < text.size() && text[start] == '\n') ++start;
        if (b == 2) {
            for (const auto &line : lines) {
                if (line.begin < start) continue;
                std::string part = text.substr(line.begin, line.end - line.begin);
                const size_t comment = part.find(';');
                if (comment != std::string::npos) part.erase(comment);
                if (!IsBlank(part)) {
                    out.remarks.push_back({line.number, false,
                                           std::string("text after the third \"") + kBlockMarker + "\" is ignored"});
                    break;
                }
            }
        }
    }
    return out;
}

}  // namespace invoiceprint
