// A line-numbered reading of a print template's text, for the template checker. It follows the
// library's reading rules (blocks cut at "+++end", TABs removed, ";" starts a comment, a "[" ends
// a section) but keeps every line number and every oddity so they can be explained.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_TEMPLATESCAN_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_TEMPLATESCAN_H

#include <string>
#include <vector>

namespace invoiceprint {

// The block end marker.
constexpr const char kBlockMarker[] = "+++end";

struct ScannedKey {
    int line = 0;
    std::string keyPart;  // everything before the first "=", TABs removed, leading blanks skipped
    std::string key;      // keyPart without its outer blanks
    std::string value;    // everything after the first "=", without its outer blanks
};

struct ScannedSection {
    int line = 0;
    std::string name;
    std::vector<ScannedKey> keys;
};

// A remark made while scanning, before any rule about sections and keys.
struct ScanRemark {
    int line = 0;  // 0: the whole file
    bool error = false;
    std::string text;  // UTF-8
};

struct ScannedBlock {
    int firstLine = 0;
    int markerLine = 0;  // line of the marker that ends it; 0 when it has none
    bool empty = false;
    std::vector<ScannedSection> sections;
    std::vector<ScannedKey> strayKeys;  // key lines outside every section, never read
};

struct ScannedTemplate {
    std::vector<ScannedBlock> blocks;  // at most three
    int markerCount = 0;
    std::vector<ScanRemark> remarks;
};

// Scans GBK template text. Never fails: whatever cannot be read is a remark.
ScannedTemplate ScanTemplateText(const std::string &text);

// True when byte at of text is the second byte of a two-byte GBK character.
bool IsSecondByteOfCharacter(const std::string &text, size_t at);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_TEMPLATESCAN_H
