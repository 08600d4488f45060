// Where the loaded template puts each element: the line width, the page buffers, overlaps,
// the detail rows, a fixed form's length and the copies.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TextCodec.h"
#include "common/GbkBytes.h"
#include "engine/BillPrinter.h"
#include "layout/CommandRows.h"
#include "lint/Linter.h"
#include "template/TemplateLoader.h"
#include "template/TemplateReader.h"
#include "template/TemplateSchema.h"

namespace invoiceprint {
namespace lint {

namespace {


// The page buffers of a check and of a print.
constexpr int kCheckBufferBytes = kCheckBufferSize;
constexpr int kPrintBufferBytes = kPageBufferSize;
// The printer's own line spacing, which "行间距" 0 leaves in force (1/6 inch).
constexpr int kPrinterDefaultLineSpacing = 30;
// Rows below the rest of a fixed-length form that are surely no part of its sheet.
constexpr int kFarBelowRows = 10;

}  // namespace

// Runs on the loaded values; the outline serves to find line numbers. A line width of 0 or less
// ends the whole check, the summaries included, because every later sum measures against that
// width.
void Linter::CheckGeometry(const PrintTemplate &t) {
    const InvoiceTemplate &invoice = t.invoice;
    const int width = invoice.lineWidth;
    if (width <= 0) {
        Add(LineOfSetting(0, "发票属性", "发票宽度"), true,
            "\"发票宽度\" is " + std::to_string(width) + " or missing: no line has room for anything");
        return;
    }
    // A count of detail lines out of range is left to CheckMaxLines, which reports it from the
    // outline.
    if (invoice.details.maxLines >= kMinDetailLines && invoice.details.maxLines <= kMaxDetailLines) {
        CheckDetails(invoice);
    }
    const TemplateBlockSchema schema = BlockSections(0);
    // Filled by CheckPlacement through CheckInvoiceElement, one span for each placed element, and
    // read by the two overlap checks after the loop. Those must therefore come after it.
    std::vector<Span> spans;
    for (size_t s = 0; s < schema.count; ++s) {
        const TemplateSection &section = schema.sections[s];
        if (section.role != TemplateSectionRole::Element) continue;
        // The schema counts elements from 0, while the kind numbers used in these checks count
        // from 1.
        const int kind = section.element + 1;
        if (kind == 9) continue;  // stored, never printed
        CheckInvoiceElement(invoice, kind, Utf8(section.name), &spans);
    }
    CheckDetailOverlap(invoice, spans);
    CheckSpans(spans);
    CheckFarBelowTheForm(invoice, schema);
    CheckCommandsUse(invoice);
    CheckCopies(invoice);
    CheckCommandRows(invoice);

    // The two summary layouts are blocks 1 and 2 of the file. Each gets its own list of spans,
    // since elements of different layouts cannot collide, and both are measured against the
    // invoice's line width.
    for (int b = 1; b <= 2; ++b) {
        const SummaryTemplate &summary = b == 1 ? t.summaryLayout1 : t.summaryLayout2;
        std::vector<Span> summarySpans;
        const TemplateBlockSchema summarySchema = BlockSections(b);
        for (size_t s = 0; s < summarySchema.count; ++s) {
            const TemplateSection &section = summarySchema.sections[s];
            if (section.role != TemplateSectionRole::Element) continue;
            const TemplateElement &e = summary.elements[section.element];
            if (section.element == 0 && summary.printCaptions == 0) continue;
            // The -1 makes the element's own "宽度" the width of its value. Element 0 is the title,
            // whose caption is the text itself.
            CheckPlacement(e, Utf8(section.name), b, summary.printCaptions != 0, width, &summarySpans, -1,
                           section.element == 0);
        }
        CheckSpans(summarySpans);
    }
}

// Returns false only for an element that is not placed (column and row both 0); a finding alone
// does not make it false. A placed element is added to spans, even one on row 0 or past the line
// width, so that overlaps with it are still seen.
bool Linter::CheckPlacement(const TemplateElement &e, const std::string &section, int block, bool captions, int width,
                    std::vector<Span> *spans, int valueWidth, bool title) {
    if (e.col == 0 && e.row == 0) return false;
    const int line = LineOfSetting(block, section, "列");
    if (e.row == 0) {
        Add(line, false, "[" + section + "] stands on row 0 (column " + std::to_string(e.col) +
                             "); rows count from 1, so it lands on the row of whatever comes before it");
    }
    const int cl = static_cast<int>(strnlen(e.caption, sizeof e.caption));
    // The caption ends where the column begins, as far as there is room. Column 10 with a 6-byte
    // caption puts the caption at 4 and the value at 10; column 4 with the same caption puts the
    // caption at 0 and pushes the value to 6.
    const int cs = std::max(0, e.col - cl);
    const int valueStart = title ? cs : std::max<int>(e.col, cl);
    const int start = captions ? cs : valueStart;
    const int used = valueWidth >= 0 ? valueWidth : e.width;
    if (valueStart + e.width > width) {
        // A caption longer than the column moves the value to the caption's end.
        const bool pushed = !title && cl > e.col && e.col + e.width <= width;
        Add(line, false, "[" + section + "] reaches column " + std::to_string(valueStart + e.width) +
                             ", beyond \"发票宽度\" " + std::to_string(width) + "; its value is cut short" +
                             (pushed ? ": its caption \"" + Utf8(std::string(e.caption, static_cast<size_t>(cl))) +
                                           "\" is " + std::to_string(cl) + " bytes, longer than \"列\" " +
                                           std::to_string(e.col) + ", so the value starts at column " +
                                           std::to_string(cl) + " instead"
                                     : std::string()));
    }
    // The end is exclusive and cut at the line width, but a span keeps at least one column. Column
    // 10, a 6-byte caption and width 20 on a line of 80 give 4 to 30 with captions, 10 to 30
    // without.
    spans->push_back({e.row, start, std::max(start + 1, std::min(valueStart + used, width)), section, line});
    return true;
}

// Goes from the worst case to the mildest: placement first, then a row below the page, then no
// room at all, then a value that is cut. The early returns keep one cause from being reported
// again in another form.
void Linter::CheckInvoiceElement(const InvoiceTemplate &invoice, int kind, const std::string &section,
                         std::vector<Span> *spans) {
    const TemplateElement &e = invoice.elements[kind - 1];
    const bool captions = invoice.printCaptions != 0;
    if (kind == 1 && !captions) return;  // the title is printed only with captions
    const int width = invoice.lineWidth;
    const int cl = static_cast<int>(strnlen(e.caption, sizeof e.caption));
    const int cs = std::max(0, e.col - cl);
    // Unlike in CheckCommandRows, 0 stays 0 here, since a wrapped value with no lines prints
    // nothing; that is reported below.
    const int budget = e.lines < 0 || e.lines > 10 ? 10 : e.lines;

    int need = 0;  // bytes the value always takes
    if (kind == 2) need = 8;
    if (kind == 3) need = 12;
    if (kind == 6) need = invoice.printIssueTime ? 16 : 10;
    if (kind == 11) need = 24;

    // The date (kind 6) is printed whole even when its "宽度" is smaller, so its span takes the
    // larger of the two: width 8 with a 10-byte date covers 10 columns.
    if (!CheckPlacement(e, section, 0, captions, width, spans, kind == 6 ? std::max<int>(e.width, need) : -1,
                        kind == 1)) {
        return;
    }
    const int line = LineOfSetting(0, section, "列");
    if (!CheckBelowThePage(invoice, kind, section, e)) return;

    // The columns left for the value on one line. With a line of 80, column 70, a 6-byte caption
    // and width 20, the caption starts at 64 and 80 - 6 - 64 leaves 10.
    int avail = e.width;
    bool widthTested = kind == 2 || kind == 5 || kind == 7 || kind == 9 || kind == 10 || kind == 11;
    if (widthTested && e.width + cl + cs > width) avail = width - cl - cs;
    // The title's caption is its own value, so only the start of the caption is taken off the
    // line, not its length as well.
    if (kind == 1) {
        widthTested = true;
        avail = std::min<int>(e.width, width - cs);
    }
    // The date is measured from the start of its caption when captions are printed, otherwise from
    // its column.
    if (kind == 6) {
        widthTested = true;
        const int start = captions ? cs : e.col;
        if (e.width + start > width) avail = width - start;
    }
    // Limited to the kinds whose room was tested above; for the others avail is still the plain
    // "宽度" and says nothing about a print that stops.
    if (widthTested && avail < 1) {
        Add(line, true, "[" + section + "] leaves no room for its value (\"宽度\" " + std::to_string(e.width) +
                            ", a caption of " + std::to_string(cl) + " bytes, \"发票宽度\" " + std::to_string(width) +
                            "): every print stops with \"模板配置错误!\"");
        return;
    }
    // Names and the amount in words are fitted into a line of 420 print units, 10 per column.
    const int unitStart = kind == 10 ? (captions ? cs : cs + cl) : (captions ? 0 : e.col);
    if ((kind == 4 || kind == 8 || kind == 10) && unitStart >= 42) {
        Add(line, false, "[" + section + "] starts at column " + std::to_string(unitStart) +
                             "; its text is fitted into 420 print units (42 columns) from the line start, so "
                             "nothing of it is printed");
    }
    // The kinds whose value is broken into lines of avail bytes, at most budget of them. The sums
    // below rest on that, so an element without lines leaves here.
    const bool wrapped = kind == 1 || kind == 2 || kind == 3 || kind == 5 || kind == 7 || kind == 9 || kind == 11;
    if (wrapped && budget == 0) {
        Add(line, false, "[" + section + "] has \"行数\" 0: none of its value is printed");
        return;
    }
    if (kind == 1 && cl > avail * budget) {
        Add(line, false, "the title of [" + section + "] is " + std::to_string(cl) + " bytes but the element holds " +
                             std::to_string(avail * budget) + "; the rest is dropped");
    }
    // Takes the fixed length of the value, so the loss is certain for any invoice. 24 bytes in a
    // width of 10 with 2 lines lose 4; with 3 lines they fit. The date is left out because it is
    // not wrapped.
    if (need > 0 && kind != 6 && need > avail * budget) {
        Add(line, false, "[" + section + "] holds " + std::to_string(avail * budget) + " bytes (\"宽度\" " +
                             std::to_string(avail) + " x \"行数\" " + std::to_string(budget) + ") but its value takes " +
                             std::to_string(need) + "; the rest is dropped");
    }
    if (kind == 6 && e.width < need) {
        Add(line, false, "[" + section + "] has \"宽度\" " + std::to_string(e.width) + " but the date takes " +
                             std::to_string(need) + " bytes and is printed whole, over whatever stands to its right");
    }
}

// True means that the caller can go on with the element. False comes with a finding, and
// CheckInvoiceElement then drops the checks of room, which mean nothing on a row that cannot be
// laid out.
bool Linter::CheckBelowThePage(const InvoiceTemplate &invoice, int kind, const std::string &section,
                       const TemplateElement &e) {
    if (invoice.invoiceType != 0 || invoice.lineWidth <= 0) return true;
    // A row takes the line width plus 2 bytes, and one byte of the buffer is kept back. A buffer
    // of 1000 bytes at width 78 would hold 999 / 80 = 12 rows.
    const int stride = invoice.lineWidth + 2;
    const int checkRows = (kCheckBufferBytes - 1) / stride, printRows = (kPrintBufferBytes - 1) / stride;
    const bool reserves = kind == 4 || kind == 8;
    // Kinds 4 and 8 take up their full "行数" whatever the value, so their last row counts: row 10
    // with 3 lines reaches 12. For the other kinds the row they stand on decides.
    const int64_t last = reserves ? int64_t{e.row} + std::max<int>(e.lines, 1) - 1 : e.row;
    // The rows of a check decide whether there is a finding; the rows of a print only add to its
    // text.
    if (last <= checkRows) return true;
    const bool printFails = last > printRows;
    Add(LineOfSetting(0, section, "行"), true,
        "[" + section + "] " + (last == e.row ? "stands on row " : "reaches row ") + std::to_string(last) +
            ", below the page: a check lays out " + std::to_string(checkRows) + " rows of \"发票宽度\" " +
            std::to_string(invoice.lineWidth) + " and a print " + std::to_string(printRows) +
            ", so every check fails with \"一般错误\"" +
            (printFails ? " and every print with \"发票打印文件缓冲区不足!\"" : "") +
            (reserves ? ", with or without a name" : ""));
    return false;
}

// Looks for a single element whose row is probably a typing error: each one is compared with the
// lowest row of everything else on the form. Fixed-length forms only, where the paper fed has to
// match the sheet.
void Linter::CheckFarBelowTheForm(const InvoiceTemplate &invoice, const TemplateBlockSchema &schema) {
    if (invoice.invoiceType != 0 || invoice.lineWidth <= 0) return;
    struct Placed {
        std::string section;
        int row;
        int last;
    };
    std::vector<Placed> placed;
    for (size_t s = 0; s < schema.count; ++s) {
        const TemplateSection &section = schema.sections[s];
        if (section.role != TemplateSectionRole::Element) continue;
        const int kind = section.element + 1;
        const TemplateElement &e = invoice.elements[kind - 1];
        if (kind == 9 || (kind == 1 && invoice.printCaptions == 0) || (e.col == 0 && e.row == 0)) continue;
        placed.push_back({Utf8(section.name), e.row, e.row + std::max<int>(e.lines, 1) - 1});
    }
    const DetailArea &d = invoice.details;
    // 0 when the details are not placed, so they have no part in the maximum below.
    const int detailsEnd = d.col == 0 && d.row == 0 ? 0 : d.row + d.maxLines;
    const int checkRows = (kCheckBufferBytes - 1) / (invoice.lineWidth + 2);
    const int spacing = invoice.lineSpacing > 0 ? invoice.lineSpacing : kPrinterDefaultLineSpacing;
    for (size_t i = 0; i < placed.size(); ++i) {
        // All other elements count, so two that stand close together far down the form are each
        // other's rest, and neither is reported.
        int rest = detailsEnd;
        for (size_t j = 0; j < placed.size(); ++j) {
            if (j != i) rest = std::max(rest, placed[j].last);
        }
        const Placed &e = placed[i];
        // Both limits must be passed: more than twice the depth of the rest, and at least 10 rows
        // below it. With the rest ending on row 20, row 40 passes and 41 is reported; with 4, row
        // 13 passes and 14 is reported. An element with nothing else on the form has no rest to
        // compare with.
        if (rest <= 0 || e.last > checkRows || e.row <= 2 * rest || e.row - rest < kFarBelowRows) continue;
        // Widened before multiplying so that a large row cannot overflow. Last row 60 at spacing
        // 30 with a feed of 100 gives 1900 units, against 700 for a rest that ends on row 20.
        const int64_t feed = int64_t{e.last} * spacing + invoice.feedBeforeTear;
        const int64_t usual = int64_t{rest} * spacing + invoice.feedBeforeTear;
        Add(LineOfSetting(0, e.section, "行"), true,
            "[" + e.section + "] stands on row " + std::to_string(e.row) + ", far below the rest of the form, "
            "which ends on row " + std::to_string(rest) + ": each copy then feeds " + std::to_string(feed) +
                " motion units where the rest needs " + std::to_string(usual) + ", past the form's length, and "
                "spoils the forms after it");
    }
}

void Linter::CheckDetails(const InvoiceTemplate &invoice) {
    const DetailArea &d = invoice.details;
    // The 3 is one space between each two of the four columns. Column 2 with widths 20, 8, 10 and
    // 12 needs 55 bytes; a line of exactly 55 is enough.
    const int total = d.col + 3 + d.nameWidth + d.quantityWidth + d.unitPriceWidth + d.amountWidth;
    if (total > invoice.lineWidth) {
        Add(LineOfSetting(0, "项目明细", "列"), true,
            "the item details need " + std::to_string(total) + " bytes (\"列\" " + std::to_string(d.col) +
                ", four widths and 3 spaces) but \"发票宽度\" is " + std::to_string(invoice.lineWidth) +
                ": every print stops with \"模板配置错误!\"");
    }
}

void Linter::CheckDetailOverlap(const InvoiceTemplate &invoice, const std::vector<Span> &spans) {
    if (invoice.invoiceType != 0) return;
    const DetailArea &d = invoice.details;
    if (d.col == 0 && d.row == 0) return;
    // The items start one row below the row of the details: row 10 with 8 lines takes rows 11 to
    // 18, and an element on row 10 itself is not reported. An element is judged by the row it
    // starts on.
    const int first = d.row + 1, last = d.row + d.maxLines;
    for (const Span &s : spans) {
        if (s.row >= first && s.row <= last) {
            Add(s.line, false, "[" + s.section + "] stands on row " + std::to_string(s.row) +
                                   ", inside the item detail rows " + std::to_string(first) + "-" +
                                   std::to_string(last) + " of [项目明细]");
        }
    }
}

// Takes its own copy because it sorts. With the spans in order of row and start, the partners of a
// span follow it directly, and the inner loop can stop at the next row.
void Linter::CheckSpans(std::vector<Span> spans) {
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) {
        return a.row != b.row ? a.row < b.row : a.start < b.start;
    });
    for (size_t i = 0; i < spans.size(); ++i) {
        for (size_t j = i + 1; j < spans.size() && spans[j].row == spans[i].row; ++j) {
            // Said at the one written later, naming the one it runs into.
            const bool laterFirst = spans[i].line > spans[j].line;
            // Here a and b follow the order of lines in the file, not the order on the row, so the
            // overlap test below goes by spans[i] and spans[j], where the start of j is never left
            // of the start of i. Spans 4-30 and 20-35 overlap; 4-20 and 20-35 only touch, as the
            // end is exclusive.
            const Span &a = laterFirst ? spans[j] : spans[i], &b = laterFirst ? spans[i] : spans[j];
            if (a.start == b.start) {
                Add(b.line, true, "[" + b.section + "] and [" + a.section + "] (line " + std::to_string(a.line) +
                                      ") stand at the same place, row " + std::to_string(b.row) + " column " +
                                      std::to_string(b.start) + ": one prints over the other");
            } else if (spans[j].start < spans[i].end) {
                Add(b.line, false, "[" + b.section + "] (columns " + std::to_string(b.start) + "-" +
                                       std::to_string(b.end - 1) + ") overlaps [" + a.section + "] (columns " +
                                       std::to_string(a.start) + "-" + std::to_string(a.end - 1) + ", line " +
                                       std::to_string(a.line) + ") on row " + std::to_string(b.row));
            }
        }
    }
}

// The two sides of the range end differently, hence the two texts: a count above 3 still prints,
// with 3 copies, while 0 or a negative count prints no invoice.
void Linter::CheckCopies(const InvoiceTemplate &invoice) {
    const int copies = invoice.copyCount;
    if (copies >= 1 && copies <= 3) return;
    Add(LineOfSetting(0, "发票属性", "发票联数"), true,
        "\"发票联数\" is " + std::to_string(copies) + ": " +
            (copies > 3 ? "the printer gets 3 copies, not " + std::to_string(copies) + " (3 is the most there are)"
                        : "the printer gets no invoice at all, only the job's set-up (use 1 to 3)"));
}

}  // namespace lint
}  // namespace invoiceprint
