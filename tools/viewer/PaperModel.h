// Simulates the paper of a bill printer fed with decoded ESC/POS events: where each row of text
// lands, in motion units from the top of its form, and where the cuts fall between forms.
//
// Geometry, in motion units (the unit of ESC 3, ESC J and GS V; 1/180 inch on the printers this
// library drives): a single-byte character is 10 units wide; a two-byte character is 16 units
// plus the FS S left and right spacing, its glyph standing after the left spacing. Rows are
// printed at the current position, which then moves down by the feed.
//
// Choices where printers differ:
//  - Line spacing 0 (ESC 3 0, as sent when no template is loaded) or never set means the
//    printer's default of 30 units (1/6 inch); ESC @ restores it.
//  - CR moves no paper and keeps the line buffer: the printer's automatic line feed is off, so
//    a command row ending in CR takes no room on the paper.
//  - The cutting position is where the paper stands: GS V 66 n feeds n units and cuts, and the
//    next form starts at 0. Reverse feeds stop at the top of the form (noted on the form).
//  - A form before the first cut that holds no row (the paper trimmed before the first copy) is
//    dropped.
//  - Double height and double width (ESC ! bits 4 and 5) are not drawn; the form notes them so a
//    picture that cannot be right says so.
#ifndef INVOICEPRINT_TOOLS_VIEWER_PAPERMODEL_H
#define INVOICEPRINT_TOOLS_VIEWER_PAPERMODEL_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EscPosDecoder.h"

namespace invoiceprint {

constexpr int kDefaultLineSpacing = 30;
constexpr int kSingleByteWidth = 10;
constexpr int kDoubleByteWidth = 16;

struct PrintedGlyph {
    std::string gbk;    // one character: 1 byte, or 2 for a GBK pair
    int column = 0;     // byte column on the line, from 0
    int x = 0;          // left edge of the glyph, motion units from the line start
    int width = 0;      // glyph width in motion units (10 or 16), spacing excluded
    int boxX = 0;       // the room the character takes on the line, FS S spacing included
    int boxWidth = 0;
    bool bold = false;       // ESC E 1 or ESC ! with bit 3
    bool underline = false;  // ESC - 1 or 2, or ESC ! with bit 7
};

struct PrintedRow {
    int y = 0;                         // motion units from the top of the form
    std::vector<PrintedGlyph> glyphs;  // in the order printed; overprints add to the same row
    size_t offset = 0;                 // stream offset of the command that printed it
};

// The printer's paper-handling settings, shown with each form.
struct FormSettings {
    std::map<int, int> extended;  // ESC N m n: m -> n (8, 4, 7 black mark, 6 direction)
    bool headMarkSet = false;     // GS ( F a = 1: print start position after the mark
    int headMarkDirection = 0;
    int headMarkAmount = 0;
    bool tearMarkSet = false;     // GS ( F a = 2: cutting position after the mark
    int tearMarkDirection = 0;
    int tearMarkAmount = 0;
    int lineSpacing = 0;          // as sent by ESC 3 (0: the default)
    int hanziLeft = 0;
    int hanziRight = 0;
    int printMode = 0;            // ESC ! n
};

struct Form {
    std::vector<PrintedRow> rows;  // by increasing y
    int length = 0;                // paper used, motion units: the last position reached
    bool cut = false;              // ended by a cut (the last form may end without one)
    int cutFeed = 0;               // the n of GS V 66 n that ended it
    FormSettings settings;         // as when the form's first row was printed
    std::vector<std::string> notes;
};

struct Paper {
    std::vector<Form> forms;
    std::vector<EscPosEvent> unknown;  // bytes not understood, in stream order
    int firstForm = 1;                 // the number of forms[0] among all forms of the stream
    int formCount = 0;                 // all forms of the stream, also those not kept
    int cutCount = 0;                  // of those, the forms a cut ended
    size_t unknownNotKept = 0;         // runs of unknown bytes beyond PaperLimits::maxUnknown
    bool glyphsNotKept = false;        // the stream printed more than PaperLimits::maxGlyphs
    size_t glyphsNotKeptFrom = 0;      // stream offset of the first text not kept
    bool cutOff = false;               // the stream ends inside a command
};

// What a simulation keeps, so that a long or garbage capture is shown in bounded memory: the
// forms firstForm..lastForm (1-based), at most maxGlyphs printed characters and maxUnknown runs
// of unknown bytes. The rest is still run through the printer and counted.
struct PaperLimits {
    int firstForm = 1;
    int lastForm = 1 << 30;
    size_t maxGlyphs = 500000;
    size_t maxUnknown = 1000;
};

// Runs the events through a printer fresh from power-on, keeping everything.
Paper SimulatePaper(const std::vector<EscPosEvent> &events);

// Decodes and runs a whole stream, keeping what the limits allow.
Paper SimulateCapture(const std::string &data, const PaperLimits &limits);

// The same fed piece by piece as the bytes come, in memory bounded by the limits whatever the
// stream's size. The observer, when given, sees every event before the printer does (the
// virtual printer answers status requests from it). Finish ends the stream and returns the
// paper; the stream is then used up.
class CPaperStream {
public:
    using Observer = std::function<void(const EscPosEvent &)>;
    explicit CPaperStream(const PaperLimits &limits, Observer observer = Observer());
    ~CPaperStream();
    CPaperStream(const CPaperStream &) = delete;
    CPaperStream &operator=(const CPaperStream &) = delete;

    void Feed(const char *data, size_t size);
    uint64_t bytes() const;  // fed so far
    Paper Finish();

private:
    class CImpl;
    std::unique_ptr<CImpl> impl_;
};

// The byte columns a form's rows reach: the widest row in bytes.
int FormColumns(const Form &form);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_VIEWER_PAPERMODEL_H
