// What a print template may hold, for the lint: the library's one table of sections and keys
// (template/TemplateSchema.h) with the names in UTF-8; the checker converts them back to GBK where
// it matches.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_TEMPLATESCHEMA_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_TEMPLATESCHEMA_H

#include <string>
#include <vector>

#include "template/TemplateSchema.h"

namespace invoiceprint {

using ValueKind = TemplateValueKind;
using SectionRole = TemplateSectionRole;

struct KeySchema {
    std::string name;  // UTF-8
    ValueKind kind;
};

struct SectionSchema {
    std::string name;  // UTF-8
    SectionRole role;
    int element;       // the element's index in its block (Element only), else -1
    std::vector<KeySchema> keys;
};

// The sections of block 0 (the invoice) or of a summary block (1 and 2), in reading order.
const std::vector<SectionSchema> &BlockSchema(int block);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_TEMPLATESCHEMA_H
