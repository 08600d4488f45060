// What a print template holds and how much of it: the sections of each block in reading order,
// the keys of each section with the kind of value each takes, and the template's limits. The
// loader takes its section lists, command keys and limits from here, and the lint and designer
// of invoice-print read the same table, so none of them disagrees on a name or a number. Names
// are GBK.
#ifndef INVOICEPRINT_TEMPLATE_TEMPLATESCHEMA_H
#define INVOICEPRINT_TEMPLATE_TEMPLATESCHEMA_H

#include <array>
#include <cstddef>

#include "template/PrintTemplate.h"

namespace invoiceprint {

// The engine refuses a template file of this many bytes or more.
constexpr size_t kTemplateFileLimit = 10240;
// A text value of more bytes than this reads as its default.
constexpr size_t kTemplateTextLimit = 200;
static_assert(kTemplateTextLimit + 2 == kTemplateTextSize, "a text setting holds the longest value and its NUL");
// A command entry's bytes beyond this many are not sent: the entry is skipped.
constexpr size_t kTemplateCommandByteLimit = 80;

enum class TemplateValueKind {
    Text,     // at most kTemplateTextLimit bytes
    Int,      // a signed decimal number
    Byte,     // a number of which only the low 8 bits are sent or stored
    Uint16,   // a number of which the low 16 bits are stored
    Order,    // the detail column order: a permutation of "1234"
    Command,  // "row,hex bytes"
};

enum class TemplateSectionRole { Properties, Element, Details, Commands, SummaryProperties };

struct TemplateKey {
    const char *name;
    TemplateValueKind kind;
};

struct TemplateSection {
    const char *name;
    TemplateSectionRole role;
    int element;  // the element's index in its block (Element only), else -1
    // Commands: the entries "第1条" to "第N条" (N = kTemplateCommandCount) in order.
    const TemplateKey *keys;
    size_t keyCount;
};

// The sections of block 0 (the invoice) or of a summary block (1 and 2), in reading order.
struct TemplateBlockSchema {
    const TemplateSection *sections;
    size_t count;
};
TemplateBlockSchema BlockSections(int block);

// The name of command entry number (1..kTemplateCommandCount), "第N条"; null for another number.
const char *CommandEntryKey(int number);

// The section of each invoice element (kind 1..12 at index kind - 1) and of each summary element.
extern const std::array<const char *, kInvoiceElementCount> kInvoiceElementSections;
extern const std::array<const char *, kSummaryElementCount> kSummaryElementSections;

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TEMPLATE_TEMPLATESCHEMA_H
