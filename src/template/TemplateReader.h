// The print-template text reader: cleans one block of a template text in place, splits it into
// lines and looks values up by section and key.
//
// A template is GBK text in an INI-like syntax:
//   [section]            a header; anything after the "]" is ignored
//   key = value          the key part is everything before the first "=", the value everything
//                        after it with its outer blanks trimmed
//   ; comment            a ";" ends a line's content wherever it stands
// A section runs from its header to the next line holding a "[" (outside a comment) or to the
// end of the block. The first header of a name wins; within a section the first key line whose
// key part contains the searched key (byte-wise) wins, so "行" must come before "行数". TABs
// vanish everywhere. A "[" that is the second byte of a two-byte GBK character is text, not the
// end of a section.
//
// Nothing here allocates except the line table, which TemplateLines owns. The reader keeps no
// state between calls. Lines are looked at through a 255-byte window after their leading blanks:
// a longer line is cut there (never inside a character) for matching.
//
// Calling order for one block copy of n bytes with one spare zero byte after it:
//   PrepareTemplateBlock (TerminateLines, RemoveByte TAB, SplitLines, StripComments), then any
//   number of GetKeyText / GetKeyInt.
#ifndef INVOICEPRINT_TEMPLATE_TEMPLATEREADER_H
#define INVOICEPRINT_TEMPLATE_TEMPLATEREADER_H

#include <cstddef>
#include <memory>
#include <vector>

namespace invoiceprint {

// Bytes of a line that take part in matching, after its leading blanks.
constexpr int kTemplateLineWindow = 255;

class TemplateLineIndex;

// The line table of one prepared block: pointers into the block copy, which must outlive it.
// Entries the split could not place (text out of step after a stray line end) are null; lookups
// pass over them.
//
// The first lookup indexes the lines (where each one's window, "=" and "[" stand, and which
// lines can be headers), so that a template's few hundred lookups do not each rescan the block.
// The index is dropped by SplitLines and StripComments; the lines must not be changed otherwise
// once looked up.
class TemplateLines {
public:
    TemplateLines();
    ~TemplateLines();
    TemplateLines(const TemplateLines &) = delete;
    TemplateLines &operator=(const TemplateLines &) = delete;

    int count() const { return static_cast<int>(lines_.size()); }
    // Null for an entry that was counted but not placed.
    char *line(int index) const { return lines_[static_cast<size_t>(index)]; }

    // The index of the lines as they stand, built on first use.
    const TemplateLineIndex &index() const;
    void dropIndex() const;

private:
    friend int SplitLines(char *text, int length, TemplateLines *lines);
    std::vector<char *> lines_;
    mutable std::unique_ptr<TemplateLineIndex> index_;
};

// Replaces every CR and LF among the first length bytes by NUL. Returns length (0 for a
// negative length).
int TerminateLines(char *text, int length);

// Removes every occurrence of byte from the first length bytes, closing the gaps, zero-fills the
// rest of them and writes a NUL after the kept bytes (text must hold length + 1 bytes). Returns
// the number of bytes kept.
int RemoveByte(char *text, int length, char byte);

// Builds the line table of a text whose line ends TerminateLines has turned into NUL pairs: one
// line per pair of consecutive NULs. Returns the line count, or -1 (table emptied) when the text
// holds no line end or is shorter than two bytes.
int SplitLines(char *text, int length, TemplateLines *lines);

// Cuts every line at its first ";".
void StripComments(const TemplateLines &lines);

// Removes leading and trailing spaces (0x20 only) of the first length bytes in place,
// zero-filling the freed bytes. Returns length.
int TrimSpaces(char *text, int length);

// TerminateLines, RemoveByte(TAB), SplitLines and StripComments on a block copy of length bytes
// (plus one spare zero byte). 0, or -1 when the block is empty once TABs are gone or holds no
// line end.
int PrepareTemplateBlock(char *block, int length, TemplateLines *lines);

// Looks up a text value. destination (destinationSize bytes) is zero-filled and receives the
// value, or defaultText when the section or key is missing or the value is longer than
// destinationSize - 1 (a long value is never cut). Returns the length of what was stored, or -1
// when the lookup cannot run (no lines, first line absent, defaultText too long, no room) and the
// destination is left all zero.
int GetKeyText(const TemplateLines &lines, const char *section, const char *key,
               const char *defaultText, char *destination, int destinationSize);

// Looks up a number: the value is read as text (at most 254 bytes) and converted by
// ParseDecimal. Returns defaultValue only when GetKeyText returns -1; a missing key, an empty
// value or one without leading digits gives 0.
int GetKeyInt(const TemplateLines &lines, const char *section, const char *key, int defaultValue);

// Decimal conversion of a NUL-terminated text: optional leading blanks, an optional sign, digits;
// stops at the first other byte; no digits give 0; overflow wraps to 32 bits.
int ParseDecimal(const char *text);

// Copies a text of length bytes, turning every lone CR and every lone LF into CR LF; a CR LF
// stays as it is. out receives the result followed by a zero byte (at most 2 x length + 1 bytes).
// Returns the length of the result.
int NormalizeLineEnds(const char *text, int length, std::vector<char> *out);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TEMPLATE_TEMPLATEREADER_H
