// A print template's text as the library reads it, kept with line numbers for the checker and
// the designer: the library's reader (ReadTemplateText) tells each block, section, key line and
// line end, and the outline keeps them block by block, with a remark for each oddity of the
// text that the reading passes over in silence.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_LINT_TEMPLATEOUTLINE_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_LINT_TEMPLATEOUTLINE_H

#include <memory>
#include <string>
#include <vector>

namespace invoiceprint {

struct PrintTemplate;

// The three blocks of a template, by their number, as the checker names them.
inline constexpr const char *kBlockNames[] = {"invoice block", "first summary block", "second summary block"};

struct OutlineKey {
    int line = 0;
    std::string keyPart;  // everything before the first "=", after the leading blanks
    std::string key;      // keyPart without its outer spaces
    std::string value;    // everything after the first "=", without its outer spaces
};

struct OutlineSection {
    int line = 0;
    std::string name;
    std::vector<OutlineKey> keys;  // the key lines up to the next line that ends the section
};

// A remark made while reading, before any rule about sections and keys.
struct OutlineRemark {
    int line = 0;  // 0: the whole file
    bool error = false;
    std::string text;  // UTF-8
};

struct OutlineBlock {
    int firstLine = 0;
    int markerLine = 0;  // line of the marker that ends it; 0 when it has none
    bool empty = false;
    std::vector<OutlineSection> sections;
    std::vector<OutlineKey> strayKeys;  // key lines outside every section, never read
};

struct TemplateOutline {
    std::vector<OutlineBlock> blocks;  // at most three: those that start before the text ends
    int markerCount = 0;
    std::vector<OutlineRemark> remarks;  // in the order of the text, those about line ends first
};

// Outlines GBK template text. Never fails: whatever cannot be read is a remark. With loaded, the
// same single reading also loads the text as the library does: *loaded is the template it gives,
// or null when the library would not load it.
TemplateOutline OutlineTemplateText(const std::string &text, std::shared_ptr<const PrintTemplate> *loaded = nullptr);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_LINT_TEMPLATEOUTLINE_H
