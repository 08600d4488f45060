// The template table and the loader agree: every key the table lists is one the loader reads,
// and every element section it names is the loader's.
#include "template/TemplateSchema.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/GbkLiterals.h"
#include "template/TemplateLoader.h"

namespace invoiceprint {
namespace {

// A block that loads: the detail area needs its line count.
const std::string kDetails = std::string("[") + gbk::kSecDetails + "]\r\n" + gbk::kTplMaxLines + "=6\r\n";
const std::string kSummary = std::string("[") + gbk::kSecSummary + "]\r\n";

std::string ValueFor(TemplateValueKind kind) {
    switch (kind) {
        case TemplateValueKind::Text: return "x";
        case TemplateValueKind::Order: return "4321";
        case TemplateValueKind::Command: return "1,1B 40";
        default: return "7";
    }
}

std::unique_ptr<PrintTemplate> Loaded(const std::string &invoice, const std::string &summary) {
    const std::string text = invoice + "+++end\r\n" + summary + "+++end\r\n" + kSummary + "+++end\r\n";
    auto loaded = std::make_unique<PrintTemplate>();
    EXPECT_EQ(LoadTemplateText(text.data(), static_cast<int>(text.size()), loaded.get()), 0);
    return loaded;
}

TEST(TemplateSchemaTest, EveryKeyOfTheTableIsReadByTheLoader) {
    const auto baseline = Loaded(kDetails, kSummary);
    for (int block : {0, 1}) {
        const TemplateBlockSchema schema = BlockSections(block);
        ASSERT_GT(schema.count, 0u);
        for (size_t s = 0; s < schema.count; ++s) {
            const TemplateSection &section = schema.sections[s];
            std::vector<std::pair<std::string, TemplateValueKind>> keys;
            for (size_t k = 0; k < section.keyCount; ++k) keys.emplace_back(section.keys[k].name, section.keys[k].kind);
            ASSERT_FALSE(keys.empty()) << "section " << s << " of block " << block;
            for (const auto &[key, kind] : keys) {
                // The line goes first in its section, so that no line of the baseline shadows it;
                // a section the baseline holds already gets it there, since only the first
                // section of a name counts.
                const std::string header = std::string("[") + section.name + "]\r\n";
                const std::string withKey = header + key + "=" + ValueFor(kind) + "\r\n";
                std::string invoice = kDetails, summary = kSummary;
                std::string &target = block == 0 ? invoice : summary;
                if (target.compare(0, header.size(), header) == 0) {
                    target = withKey + target.substr(header.size());
                } else {
                    target += withKey;
                }
                const auto loaded = Loaded(invoice, summary);
                EXPECT_NE(std::memcmp(loaded.get(), baseline.get(), sizeof(PrintTemplate)), 0)
                    << "block " << block << ", section " << s << ": a key the loader does not read";
            }
        }
    }
}

}  // namespace
}  // namespace invoiceprint
