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
//
// The same reading is open to callers with line numbers: ReadTemplateLines reports each line of
// a prepared block, each section header and each key line as the lookups see them, to a
// TemplateReadHandler, numbered from the block's first line (as an INI reader's handler gets the
// line number of each name and value). The lookups are built on that walk, so whatever a handler
// is told is what the lookups find.
#ifndef INVOICEPRINT_TEMPLATE_TEMPLATEREADER_H
#define INVOICEPRINT_TEMPLATE_TEMPLATEREADER_H

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace invoiceprint {

// Bytes of a line that take part in matching, after its leading blanks.
constexpr int kTemplateLineWindow = 255;

class TemplateLineIndex;
class TemplateLines;

// What one line of a prepared block is to the reader, judged within its window.
enum class TemplateLineKind {
    Blank,    // nothing is left after its leading blanks (a blank line, or a comment)
    Header,   // begins with "[": a section header; it also ends the section before it
    Bracket,  // holds a "[" of its own further on: it ends the section it stands in
    Key,      // holds a "=" and no "[": a key line
    Other,    // none of these: nothing of it is read
};

// One line as the lookups see it.
struct TemplateLine {
    int number = 0;  // 1-based line number in the text the block was cut from
    TemplateLineKind kind = TemplateLineKind::Blank;
    // The line after its leading blanks, with its TABs and comment gone: the whole rest of it,
    // of which the first window bytes take part in matching (never more than
    // kTemplateLineWindow, never a character cut in two).
    std::string_view text;
    size_t window = 0;
    // Header: the bytes between "[" and the first "]" of the window; closed is false when the
    // window holds no "]", and such a header is never found.
    std::string_view name;
    bool closed = false;
    // Key: the window's bytes before its first "=", and those after it without outer spaces.
    std::string_view keyPart;
    std::string_view value;
};

// How a line of the text as written ends.
enum class TemplateLineEnd { CrLf, Lf, Cr };

// Where one block of a template text stands, as ReadTemplateText (TemplateLoader.h) finds it.
struct TemplateBlockSpan {
    int number = 0;             // 0 the invoice block, 1 and 2 the summary layouts
    int firstLine = 0;          // the line it starts on
    int markerLine = 0;         // the line of the "+++end" that ends it; 0: it has none
    bool markerInLine = false;  // something other than blanks stands before that marker on its line
    bool empty = false;         // the marker stands right where the block starts
};

// What the reader tells while it reads; every call has a default that ignores it. Line numbers
// are 1-based and count CR LF, a lone LF and a lone CR each as one line end. For a whole text the
// calls come in this order: OnLineEnd for every line end; then for each block OnMissingMarker
// (the first block without a marker only), OnBlock (a block that starts before the text ends),
// for each of its lines OnLine and then OnSection or OnKey, and OnBlockLines; last
// OnTextAfterBlocks.
class TemplateReadHandler {
public:
    virtual ~TemplateReadHandler();

    virtual void OnLineEnd(int line, TemplateLineEnd end);
    // The block has no "+++end": it runs to the end of the text, and no block follows it.
    virtual void OnMissingMarker(int block);
    virtual void OnBlock(const TemplateBlockSpan &block);
    // Every line of a prepared block in order, blank ones too, but none the split could not
    // place (text out of step after a NUL of the text).
    virtual void OnLine(const TemplateLine &line);
    // A header with its "]": the section that runs from here to the next line of kind Header or
    // Bracket. The first section of a name is the one the lookups read.
    virtual void OnSection(int line, std::string_view name);
    // A key line, inside a section or outside every one.
    virtual void OnKey(int line, std::string_view keyPart, std::string_view value);
    // The block's lines once they have been reported, ready for lookups; not called for an
    // empty block or one that cannot be prepared (no line end, nothing but TABs).
    virtual void OnBlockLines(const TemplateBlockSpan &block, const TemplateLines &lines);
    // The first line after the third marker that holds anything but blanks outside a comment.
    virtual void OnTextAfterBlocks(int line);
};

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
    friend void ReadTemplateLines(const TemplateLines &lines, int firstLine, TemplateReadHandler *handler);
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

// Reports every placed line of a prepared block to handler (OnLine, then OnSection for a header
// with its "]" or OnKey for a key line), numbering the first one firstLine, and indexes the lines
// for the lookups on the way: lookups after it do not walk them again.
void ReadTemplateLines(const TemplateLines &lines, int firstLine, TemplateReadHandler *handler);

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
// Returns the length of the result. A handler is told each line end as it was written
// (OnLineEnd), with its line number.
int NormalizeLineEnds(const char *text, int length, std::vector<char> *out,
                      TemplateReadHandler *handler = nullptr);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TEMPLATE_TEMPLATEREADER_H
