/*
 * Turns the reader's callbacks into an outline of blocks, sections and key lines, with remarks on
 * oddities. OutlineTemplateText passes one Outliner through a plain read or a full load, and Take
 * then hands over the result. OnBlock must come before the sections and keys of its block, because
 * these are stored in the last block added. The index section_ links the callbacks: a section sets
 * it, a new block or a line that ends the section clears it, and keys go wherever it points.
 */
#include "lint/TemplateOutline.h"

#include "TextCodec.h"
#include "common/GbkBytes.h"
#include "template/PrintTemplate.h"
#include "template/TemplateLoader.h"
#include "template/TemplateReader.h"

namespace invoiceprint {
namespace {

// Only spaces are cut, so a TAB stays part of the key. Text of nothing but spaces gives an empty
// string.
std::string Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::string();
    const size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string LineEndRemark(int count, const char *kind) {
    return std::to_string(count) + (count == 1 ? " line ends" : " lines end") + " in a lone " + kind +
           " (the first here); templates use CR LF";
}

class Outliner : public TemplateReadHandler {
public:
    // Call this once, after the reading is over: it moves the outline out of the object.
    TemplateOutline Take() {
        // Line ends are told before the blocks; their remarks lead, as the text is read line by
        // line after its line ends are known.
        std::vector<OutlineRemark> remarks;
        if (loneLf_ > 0) {
            remarks.push_back({firstLoneLf_, false,
                               LineEndRemark(loneLf_, "LF") +
                                   ", and a reader that follows the format strictly reads the lines after it out of step"});
        }
        if (loneCr_ > 0) remarks.push_back({firstLoneCr_, false, LineEndRemark(loneCr_, "CR")});
        remarks.insert(remarks.end(), outline_.remarks.begin(), outline_.remarks.end());
        outline_.remarks = std::move(remarks);
        return std::move(outline_);
    }

    void OnLineEnd(int line, TemplateLineEnd end) override {
        // The count goes up only for a lone LF, and the line is noted when the count was still 0,
        // so one remark can stand for them all and point at the first.
        if (end == TemplateLineEnd::Lf && loneLf_++ == 0) firstLoneLf_ = line;
        if (end == TemplateLineEnd::Cr && loneCr_++ == 0) firstLoneCr_ = line;
    }

    void OnMissingMarker(int block) override {
        Remark(0, true,
               std::string("the ") + kBlockNames[block] + " has no \"" + kTemplateBlockEnd +
                   "\": a template holds three blocks, each ended by a line \"" + kTemplateBlockEnd +
                   "\"; the library does not load it");
    }

    void OnBlock(const TemplateBlockSpan &span) override {
        OutlineBlock block;
        block.firstLine = span.firstLine;
        block.markerLine = span.markerLine;
        block.empty = span.empty;
        if (span.markerLine != 0) ++outline_.markerCount;
        if (span.markerInLine) {
            Remark(span.markerLine, false,
                   std::string("this \"") + kTemplateBlockEnd + "\" stands inside a line (also behind a \";\" it counts): the " +
                       kBlockNames[span.number] + " ends right before it");
        }
        if (span.empty) {
            Remark(span.firstLine, true, std::string("the ") + kBlockNames[span.number] + " is empty; the library does not load it");
        }
        outline_.blocks.push_back(std::move(block));
        // The old index belongs to the previous block's sections. Left in place, it could point
        // past the end of the new block's empty list.
        section_ = kNone;
    }

    void OnLine(const TemplateLine &line) override {
        if (line.kind == TemplateLineKind::Blank) return;
        const std::string_view text = line.text;
        if (text.size() > static_cast<size_t>(kTemplateLineWindow)) {
            Remark(line.number, false,
                   "the line is " + std::to_string(text.size()) +
                       " bytes long after its leading blanks; only the first 255 take part in matching");
        }
        // The walk goes character by character, so a "[" that is the second byte of a two-byte
        // character is told from a real one.
        for (size_t i = 0; i < text.size();) {
            const size_t n = GbkCharLength(text.data(), i, text.size());
            if (n == 2 && text[i + 1] == '[') {
                Remark(line.number, false,
                       "the character \"" + GbkToUtf8Text(std::string(text.substr(i, 2))) +
                           "\" has \"[\" as its second byte; a reader that tests bytes ends the section here");
            }
            i += n;
        }
        switch (line.kind) {
        case TemplateLineKind::Header:
            if (!line.closed) {
                Remark(line.number, true, "a section header without \"]\" is never found, and ends the section before it");
                // Key lines after such a header go to strayKeys, not to the section before it.
                section_ = kNone;
            }
            return;
        case TemplateLineKind::Bracket:
            // Only the line that really ends a section gets the remark; a second one right after
            // it finds no open section and passes silently. The name is read before section_ is
            // cleared.
            if (section_ != kNone) {
                Remark(line.number, false,
                       "this line holds a \"[\", which ends section [" + GbkToUtf8Text(Block().sections[section_].name) +
                           "]: no key after it is read until the next section header");
            }
            section_ = kNone;
            return;
        case TemplateLineKind::Other:
            Remark(line.number, false, "this line is neither a section header, a key line nor a comment; it is ignored");
            return;
        default:
            return;
        }
    }

    void OnSection(int line, std::string_view name) override {
        Block().sections.push_back({line, std::string(name), {}});
        // An index stays good when the vector grows, where a pointer to the section could be left
        // dangling.
        section_ = Block().sections.size() - 1;
    }

    void OnKey(int line, std::string_view keyPart, std::string_view value) override {
        // The key is kept in two forms: LibraryKey searches the raw key part and ExactKey compares
        // the trimmed one. The views are copied into strings, so the outline does not depend on
        // the text's lifetime.
        OutlineKey key{line, std::string(keyPart), Trim(keyPart), std::string(value)};
        if (section_ != kNone) {
            Block().sections[section_].keys.push_back(std::move(key));
        } else {
            Block().strayKeys.push_back(std::move(key));
        }
    }

    void OnTextAfterBlocks(int line) override {
        Remark(line, false, std::string("text after the third \"") + kTemplateBlockEnd + "\" is ignored");
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // Valid only once OnBlock has added a block, since back() on an empty vector is undefined.
    OutlineBlock &Block() { return outline_.blocks.back(); }
    void Remark(int line, bool error, const std::string &text) { outline_.remarks.push_back({line, error, text}); }

    TemplateOutline outline_;
    size_t section_ = kNone;  // the section key lines go to, in the current block
    int loneLf_ = 0, loneCr_ = 0, firstLoneLf_ = 0, firstLoneCr_ = 0;
};

}  // namespace

TemplateOutline OutlineTemplateText(const std::string &text, std::shared_ptr<const PrintTemplate> *loaded) {
    Outliner outliner;
    // Without a target to fill, the text is only read; both ways drive the same callbacks, so the
    // outline is made alike.
    if (loaded == nullptr) {
        ReadTemplateText(text.data(), static_cast<int>(text.size()), &outliner);
        return outliner.Take();
    }
    // The load replaces the whole target, or leaves it unused.
    auto target = std::make_shared<PrintTemplate>();
    // A result of 0 means the template loaded. On any other the target is dropped and the caller
    // gets null, yet the outline still holds what the reading reported.
    const bool loads = LoadTemplateText(text.data(), static_cast<int>(text.size()), target.get(), &outliner) == 0;
    *loaded = loads ? std::shared_ptr<const PrintTemplate>(std::move(target)) : nullptr;
    return outliner.Take();
}

}  // namespace invoiceprint
