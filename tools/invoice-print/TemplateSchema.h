// What a print template may hold: the sections of each block and the keys of each section, with
// the kind of value each key takes. Names are UTF-8; the checker converts them to GBK.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_TEMPLATESCHEMA_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_TEMPLATESCHEMA_H

#include <string>
#include <vector>

namespace invoiceprint {

enum class ValueKind {
    Text,     // at most 200 bytes
    Int,      // a signed decimal number
    Byte,     // a number of which only the low 8 bits are sent or stored
    Uint16,   // a number of which the low 16 bits are stored
    Order,    // the detail column order: a permutation of "1234"
    Command,  // "row,hex bytes"
};

struct KeySchema {
    const char *name;
    ValueKind kind;
};

enum class SectionRole { Properties, Element, Details, Commands, SummaryProperties };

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
