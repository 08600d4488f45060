// Changes values of a print template's text in place, the way a person would in an editor: only
// the bytes of each edited value change, so comments, key order, spacing, unknown keys and line
// ends stay as they were and a diff of the file shows exactly the values that moved.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGN_TEMPLATEEDIT_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGN_TEMPLATEEDIT_H

#include <string>
#include <vector>

namespace invoiceprint {

// One value to set: block 0 (the invoice) to 2 (the second summary layout), the section and key
// names in UTF-8 as the schema spells them, and the new value in UTF-8.
struct TemplateEdit {
    int block = 0;
    std::string section;
    std::string key;
    std::string value;
};

// Applies the edits, in order, to GBK template text. A key is the first line of the section
// (the first section of that name in the block) whose key is exactly the name; its value, from
// after the "=" and its blanks up to a ";" comment or the line end and without trailing blanks,
// is replaced. A key the section does not have is added as "key = value" after the section's
// last key line, and a section the block does not have as "[section]" and that key line right
// before the line that ends the block, each with the line end the file uses. Returns false with
// a one-line reason (UTF-8) in *error, and *out untouched, when the block does not exist, a
// section must be added to a block whose end marker shares its line, a name is empty or holds a
// line break, ";", "[", "]", "=", a TAB or outer blanks, or a value cannot be written in GBK,
// holds a line break, ";", "[" or "]", or is longer than 200 bytes.
bool ApplyTemplateEdits(const std::string &gbkText, const std::vector<TemplateEdit> &edits,
                        std::string *out, std::string *error);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGN_TEMPLATEEDIT_H
