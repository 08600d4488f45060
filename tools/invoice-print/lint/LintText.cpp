// The text as a whole: its size, its encoding, a byte order mark, and a block end marker lost
// between two blocks.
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

// Size, NUL and GBK errors are added without stopping, so one run can report several of them. Only
// text that proves to be UTF-8 ends the check early, since no section name in it could match its
// GBK form.
bool Linter::CheckEncoding(const std::string &text) {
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
        // Plain ASCII is valid UTF-8 and valid GBK alike, so a byte of 0x80 or more must be
        // present before the UTF-8 test can mean anything.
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
    // With a mark in front, the same test above has already returned, so this finding is for UTF-8
    // files without one.
    if (multibyte && IsUtf8(body)) {
        Add(0, true,
            "the file is UTF-8, not GBK: the library finds none of its sections "
            "(convert it with iconv -f UTF-8 -t GBK)");
        return false;
    }
    if (!GbkToUtf8Strict(body, &probe, &bad)) {
        // The offset counts from the start of body; adding skip turns it back into a file offset.
        // With a mark, offset 10 in body is byte 13 of the file, and both LineAt and text[bad]
        // need the latter.
        bad += skip;
        Add(LineAt(text, bad), true,
            "byte " + std::to_string(bad) + " (0x" + Hex(static_cast<unsigned char>(text[bad])) +
                ") does not start a GBK character");
    }
    return true;
}

bool Linter::IsUtf8(const std::string &text) {
    std::string out, ignored;
    // A failed conversion still counts as UTF-8 when the message says a character has no GBK code,
    // because the bytes were decoded first. The test depends on that wording of Utf8ToGbk.
    return Utf8ToGbk(text, &out, &ignored) || ignored.find("has no GBK code") != std::string::npos;
}

std::string Linter::Hex(unsigned char byte) {
    const char digits[] = "0123456789ABCDEF";
    // The high four bits come first: 0xB7 gives index 11 and then 7, so "B7".
    return std::string{digits[byte >> 4], digits[byte & 15]};
}

int Linter::LineAt(const std::string &text, size_t offset) {
    int line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
    }
    return line;
}

bool Linter::FindMissingMarker() {
    const std::string summaryHeader = Gbk("发票汇总");
    for (size_t b = 0; b < outline_.blocks.size(); ++b) {
        OutlineBlock &block = outline_.blocks[b];
        for (size_t i = 0; i < block.sections.size(); ++i) {
            const bool startsSummary = block.sections[i].name == summaryHeader;
            // In the invoice block this section is out of place wherever it stands. In a later
            // block it is the normal first section.
            if (!startsSummary || (b > 0 && i == 0)) continue;
            // Further down a summary block the section marks a lost end only if it already
            // occurred there: [发票汇总], another section, [发票汇总] is reported at the third.
            if (b > 0 && std::none_of(block.sections.begin(), block.sections.begin() + static_cast<long>(i),
                                      [&](const OutlineSection &s) { return s.name == summaryHeader; })) {
                continue;
            }
            const int line = block.sections[i].line;
            Add(line, true, std::string("the ") + kBlockNames[b] + " has no \"+++end\": it belongs on the line before [" +
                                Utf8(summaryHeader) + "], which starts the " + kBlockNames[b + 1 < 3 ? b + 1 : 2] +
                                "; without it the library finds too few blocks and does not load the template");
            // Cutting the sections here keeps CheckBlock and FindSection from seeing them as part
            // of this block, so this must run before both.
            block.sections.erase(block.sections.begin() + static_cast<long>(i), block.sections.end());
            return true;
        }
    }
    return false;
}

}  // namespace lint
}  // namespace invoiceprint
