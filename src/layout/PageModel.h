// The page model shared by the invoice and summary layouts: a caller's buffer cut into rows of
// lineWidth bytes of text plus a two-byte terminator (stride lineWidth + 2, lineWidth of the
// invoice template laid out), the row bookkeeping of one page, and the reading order of template
// elements.
//
// Every operation that reads a template is given it (config): the layouts are pure functions of
// the template, the record and the buffer, and never read the process-wide configuration.
//
// Row numbers are 1-based. Result codes of every operation here and of the element layouts built
// on it: 0 or a count on success, else one of the kResult codes below, the values of the page's
// LayoutFailure (PageLayout.h).
#ifndef INVOICEPRINT_LAYOUT_PAGEMODEL_H
#define INVOICEPRINT_LAYOUT_PAGEMODEL_H

#include <cstdint>

#include "layout/PageLayout.h"
#include "layout/TextOps.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {

constexpr int kResultNoMessage = static_cast<int>(LayoutFailure::NoMessage);
constexpr int kResultDetailSpace = static_cast<int>(LayoutFailure::DetailSpace);
constexpr int kResultTemplateError = static_cast<int>(LayoutFailure::TemplateError);
constexpr int kResultBufferTooSmall = static_cast<int>(LayoutFailure::BufferTooSmall);

// The page's result for a failed operation's code (one of the four above; any other negative code
// is a failure without message).
LayoutFailure LayoutFailureOf(int code);

enum ElementKind : int {
    ElementTitle = 1,
    ElementInvoiceNo = 2,
    ElementMachineNo = 3,
    ElementPayee = 4,
    ElementTaxNo = 5,
    ElementIssueDate = 6,
    ElementCashier = 7,
    ElementPayer = 8,
    ElementTotalFigures = 9,
    ElementTotalWords = 10,
    ElementFiscalCode = 11,
    ElementDetails = 12,
};

// Template kinds of FindNextElement.
enum TemplateKind : int { TemplateInvoice = 0, TemplateSummary1 = 1, TemplateSummary2 = 2 };

// The row bookkeeping of one page, all zero when the page starts.
struct LayoutState {
    int32_t linesUsed = 0;          // highest row reached: the page's length in rows
    int32_t detailLines = 0;        // item-detail rows since the item rows began
    int32_t linesAfterDetails = 0;  // rows reserved by elements laid out after the details
    int32_t extraLines = 0;         // rows inserted above every later element (electronic stub)
};

// A template position: byte column and 1-based row.
struct ElementPosition {
    uint32_t col = 0;
    uint32_t row = 0;
};

// The rows of one page, set up by InitPageBuffer over the caller's buffer. It points into that
// buffer and must not outlive it.
class PageRows {
public:
    PageRows() = default;

    int Count() const { return count_; }
    int Width() const { return width_; }
    // Row rowNumber (1-based) as its lineWidth text bytes; an empty TextRow outside 1..Count(), so
    // nothing can be written outside the page.
    TextRow Row(int rowNumber) const;

private:
    friend int InitPageBuffer(const PrintTemplate &, uint8_t *, int, PageRows &, int &, int &);
    uint8_t *base_ = nullptr;
    int count_ = 0;
    int width_ = 0;
};

// lineWidth + 2 of config's invoice template (at least 2).
int RowStride(const PrintTemplate &config);

// Fills buffer with spaces, ends every whole row with two NULs, clears the bytes after the last
// row but the very last byte, and sets rows over it. rowCount = (length - 1) / stride.
// Returns usedLength = rowCount x stride + 1; -4 when no row fits, when a fixed-length invoice
// template's details.maxLines + 1 rows do not fit, or when lineWidth is negative.
int InitPageBuffer(const PrintTemplate &config, uint8_t *buffer, int length, PageRows &rows, int &rowCount, int &usedLength);

// The kind of the element with the smallest position row x lineWidth + col (unsigned 32-bit)
// strictly after position, among the elements of templateKind (0 invoice: kinds 1..12 with the
// details at details.col/details.row; 1: summaryLayout1 elements 1..15; 2: summaryLayout2
// elements 1..6 and 10..15). Of several elements at one position the highest kind wins; an
// element at column 0 of row 0 is never returned. 0 when there is none.
int FindNextElement(const PrintTemplate &config, ElementPosition position, int templateKind);

// One step of FindNextElement: takes candidate into best when it lies after current and before
// best (or best still equals current). Returns 0 when candidate was taken or ties with best,
// else -1.
int TakeIfNearer(const PrintTemplate &config, ElementPosition current, ElementPosition &best, ElementPosition candidate);

// Moves rowCursor by delta and raises linesUsed to it. With countAsDetail, detailLines grows by
// delta (by 1 when delta is 0). Returns -3 when the cursor is not on a row (below 1), -4 when
// linesUsed exceeds rowCount, -2 when detailLines exceeds details.maxLines (tested on every call),
// else 0.
int AdvanceRow(const PrintTemplate &config, LayoutState &state, int32_t &rowCursor, int32_t delta, int rowCount, bool countAsDetail);

// The row an element starts on: on a variable-length invoice after the item details (detailLines
// above 0) the row below the details, their blank rows and every row reserved since; otherwise
// configuredRow. extraLines is added in both cases. Taken modulo 65536. A result of 0 is no row:
// AdvanceRow refuses it with -3.
uint16_t ElementStartRow(const PrintTemplate &config, const LayoutState &state, uint32_t configuredRow);

// Turns every row's NUL pair within the first length - 1 bytes into CR LF.
void InsertLineBreaks(const PrintTemplate &config, uint8_t *buffer, int length);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_LAYOUT_PAGEMODEL_H
