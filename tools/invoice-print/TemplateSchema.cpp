// The lint's view of the library's template table: the same sections and keys, named in UTF-8.
#include "TemplateSchema.h"

#include <array>
#include <cstdio>

#include "TextCodec.h"

namespace invoiceprint {
namespace {

// Converts one block of the library's table. A section's fixed keys come first, then, where it has
// a keyFormat, the numbered command keys from 1 to kTemplateCommandCount.
std::vector<SectionSchema> Block(int block) {
    std::vector<SectionSchema> sections;
    const TemplateBlockSchema schema = BlockSections(block);
    for (size_t s = 0; s < schema.count; ++s) {
        const TemplateSection &section = schema.sections[s];
        SectionSchema out{GbkToUtf8Text(section.name), section.role, section.element, {}};
        for (size_t k = 0; k < section.keyCount; ++k) {
            out.keys.push_back({GbkToUtf8Text(section.keys[k].name), section.keys[k].kind});
        }
        if (section.keyFormat != nullptr) {
            for (int n = 1; n <= kTemplateCommandCount; ++n) {
                // snprintf keeps at most 31 bytes and the NUL, so a longer generated name would be
                // cut.
                std::array<char, 32> key{};
                std::snprintf(key.data(), key.size(), section.keyFormat, n);
                out.keys.push_back({GbkToUtf8Text(key.data()), ValueKind::Command});
            }
        }
        sections.push_back(std::move(out));
    }
    return sections;
}

}  // namespace

// Both lists are built together on the first call and live until the program ends, so callers may
// keep the reference. Any block other than 0 gets the summary list.
const std::vector<SectionSchema> &BlockSchema(int block) {
    static const std::vector<SectionSchema> invoice = Block(0);
    static const std::vector<SectionSchema> summary = Block(1);
    return block == 0 ? invoice : summary;
}

}  // namespace invoiceprint
