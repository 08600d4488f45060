// The template checker's rules, shared by the files that hold them: TemplateLint.cpp (the run
// and the lookups every rule uses), LintText.cpp (encoding, size and the text's own marks),
// LintSections.cpp (sections, keys and values), LintGeometry.cpp (where elements stand on the
// page and the copies) and LintCommands.cpp (command entries and their rows). Private to lint.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_LINT_LINTER_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_LINT_LINTER_H

#include <memory>
#include <string>
#include <vector>

#include "TextCodec.h"
#include "lint/LintFinding.h"
#include "lint/TemplateOutline.h"
#include "template/PrintTemplate.h"
#include "template/TemplateSchema.h"

namespace invoiceprint {
namespace lint {

inline std::string Quote(const std::string &gbk) { return "\"" + Utf8(gbk) + "\""; }

// The number as the library reads it, and how much of the text it used.
struct NumberReading {
    bool digits = false;   // at least one digit after the blanks and the sign
    bool trailing = false; // text after the digits
    long long value = 0;
};
NumberReading ReadNumber(const std::string &text);

// Every finding for one template text: Run once per object.
class Linter {
public:
    // With loaded, also the template the library loads from text (null: it does not load).
    std::vector<LintFinding> Run(const std::string &text, std::shared_ptr<const PrintTemplate> *loaded = nullptr);

private:
    struct Span {
        int row;
        int start;
        int end;
        std::string section;  // UTF-8
        int line;
    };

    bool HasError() const;

    std::vector<LintFinding> Sorted();

    // The section of that name as the library finds it (the first one), or null.
    const OutlineSection *FindSection(int block, const std::string &utf8Name) const;

    // The key line the library reads for key: the first whose key part contains it.
    static const OutlineKey *LibraryKey(const OutlineSection &section, const std::string &gbkKey);

    static const OutlineKey *ExactKey(const OutlineSection &section, const std::string &gbkKey);

    // A line to point at for a setting: its key line, else its section's header, else 0.
    int LineOfSetting(int block, const std::string &section, const std::string &key) const;

    // Returns false when nothing more can be said (the text is not GBK at all).
    bool CheckEncoding(const std::string &text);

    static bool IsUtf8(const std::string &text);

    static std::string Hex(unsigned char byte);

    static int LineAt(const std::string &text, size_t offset);

    // A block that holds the summary's own section [发票汇总] after sections of another block has
    // lost the "+++end" before it: the library then reads two blocks as one and finds too few.
    // The sections from there on belong to the next block and are not judged as this one's.
    bool FindMissingMarker();

    void CheckBlock(const OutlineBlock &block, int b);

    // The one range the loader itself enforces.
    void CheckMaxLines();

    void CheckSection(const OutlineSection &section, const TemplateSection &schema, int b);

    void CheckValue(const OutlineKey &key, TemplateValueKind kind, const std::string &where);

    void CheckOrder(const OutlineKey &key);

    void CheckGeometry(const PrintTemplate &t);

    // Where the element's text stands on its first row. Returns false when it is not printed.
    // A title is its own caption, centred from the caption start.
    bool CheckPlacement(const TemplateElement &e, const std::string &section, int block, bool captions, int width,
                        std::vector<Span> *spans, int valueWidth = -1, bool title = false);

    void CheckInvoiceElement(const InvoiceTemplate &invoice, int kind, const std::string &section,
                             std::vector<Span> *spans);

    // On a fixed-length form an element stands on its own row. The check lays its trial
    // invoices out in 10240 bytes, a print in 18432, each cut into rows of the line width and its
    // line end; a row past those fails the check or the print. A payee or payer takes its rows
    // even without a name, so an empty one fails as well. Returns false when it was reported.
    bool CheckBelowThePage(const InvoiceTemplate &invoice, int kind, const std::string &section,
                           const TemplateElement &e);

    // A fixed-length form is as long as its pre-printed sheet, and the page feeds its rows' worth
    // of paper before the tear: an element far below everything else (a row typed with one digit
    // too many) runs each copy over the next sheets, which are spoiled. Far means more than twice
    // the rows the rest of the form reaches, and at least 10 rows more. An element past the page
    // buffer is told by CheckBelowThePage already.
    void CheckFarBelowTheForm(const InvoiceTemplate &invoice, const TemplateBlockSchema &schema);

    void CheckDetails(const InvoiceTemplate &invoice);

    // On a fixed-length form the detail rows are where they are; nothing else should stand there.
    void CheckDetailOverlap(const InvoiceTemplate &invoice, const std::vector<Span> &spans);

    void CheckSpans(std::vector<Span> spans);

    // The print job prints at most three copies, and none at all for a count below 1.
    void CheckCopies(const InvoiceTemplate &invoice);

    void CheckCommand(const OutlineKey &key);

    // A command row is inserted before a row the page has reached; one below every row an
    // invoice can reach stops every print, one below the rows it always reaches stops the
    // prints whose texts do not run that far.
    void CheckCommandRows(const InvoiceTemplate &invoice);

    void CheckCommandsUse(const InvoiceTemplate &invoice);

    void Add(int line, bool error, const std::string &text) { findings_.push_back({line, error, text}); }


    TemplateOutline outline_;
    std::vector<LintFinding> findings_;
};

}  // namespace lint
}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_LINT_LINTER_H
