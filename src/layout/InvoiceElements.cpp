#include "layout/InvoiceElements.h"

#include <algorithm>
#include <cstring>

#include "common/GbkLiterals.h"
#include "layout/AmountText.h"
#include "layout/NumberText.h"
#include "layout/ElementCursor.h"
#include "layout/ItemDetails.h"
#include "layout/TextBuffer.h"
#include "template/PrintTemplate.h"

namespace invoiceprint {

bool CaptionsOn(const PrintTemplate &config, const InvoiceRecord &record) {
    return config.invoice.printCaptions != 0 || record.CopyKind == 2;
}

namespace {

constexpr int kMaxBudget = 10;

// A caption joined with a value of up to 200 bytes, or the amount in words with its marks.
using ElementText = CTextBuffer<512>;

template <size_t N>
int FieldLength(const char (&field)[N]) {
    return static_cast<int>(strnlen(field, N));
}

// A text field of the packed record copied out whole.
template <size_t N>
struct RecordText {
    explicit RecordText(const char *field) {
        std::memcpy(bytes, field, N);
        bytes[N] = '\0';
    }
    char bytes[N + 1];
};

// One invoice element being laid out: the cursor over its rows, and what the element's caption,
// width and row budget leave for its value.
class CElementLayout : public CElementCursor {
public:
    CElementLayout(const PrintTemplate &config, const PageRows &rows, int rowCount, LayoutState &state,
                   const InvoiceRecord &record, const TemplateElement &element)
        : CElementCursor(config, rows, rowCount, state),
          record_(record),
          element_(element),
          lineWidth_(config.invoice.lineWidth),
          captionsOn_(CaptionsOn(config, record)),
          captionLength_(FieldLength(element.caption)),
          captionStart_(std::max(0, static_cast<int>(element.col) - captionLength_)) {}

    // The row budget of the wrapped kinds and the total in words.
    int ClampedBudget() const {
        int lines = element_.lines;
        return (lines < 0 || lines > kMaxBudget) ? kMaxBudget : lines;
    }

    // The value width left beside the caption, or 0 when none is left.
    int Available() const {
        int64_t avail = element_.width;
        if (avail + captionLength_ + captionStart_ > lineWidth_) avail = int64_t{lineWidth_} - captionLength_ - captionStart_;
        return avail < 1 ? 0 : static_cast<int>(avail);
    }

    void AppendCaption(ElementText &text) const {
        if (captionsOn_) text.Append(element_.caption, sizeof element_.caption);
    }

    // The element's first row, checked and taken.
    int Start(int32_t &cursor) { return CElementCursor::Start(cursor, element_.row); }

    // Wraps text at width into at most budget lines, one per row from the element's start row.
    // linesOut receives the lines printed, lastStart the start column of the last one.
    int PlaceWrapped(const ElementText &text, int width, int budget, int firstStart, int laterStart, int align,
                     int32_t &cursor, int &linesOut, int &lastStart) {
        int r = Start(cursor);
        if (r < 0) return r;
        WrappedLines lines;
        int n = WrapText(text.Text(), lines, width, budget, true);
        linesOut = 0;
        lastStart = firstStart;
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (r = Advance(cursor, 1)) < 0) return r;
            int start = i == 0 ? firstStart : laterStart;
            const char *line = lines[static_cast<size_t>(i)].data();
            if ((r = Place(cursor, lineWidth_, start, line, static_cast<int>(std::strlen(line)), align)) < 0) return r;
            linesOut = i + 1;
            lastStart = start;
        }
        return 0;
    }

    // After the details of a variable-length invoice the wrapped kinds reserve their budget, so
    // the elements below start past it.
    int ReserveBudget(int32_t &cursor, int budget, int printed) {
        if (state().detailLines <= 0) return 0;
        int r = Advance(cursor, budget - printed);
        if (r < 0) return r;
        state().linesAfterDetails += budget;
        return 0;
    }

    // Cuts text into pieces by print units, piece k on the element's start row + k, until the
    // text or the budget (none when 0 or less) runs out. Every piece stays inside its row: what
    // does not fit there goes on the next piece.
    int PlaceUnitFitted(const ElementText &text, int budget, int firstStart, int laterStart, int32_t &cursor,
                        bool started) {
        const int32_t startRow = started ? cursor : ElementStartRow(config(), state(), element_.row);
        cursor = startRow;
        if (cursor < 1) return kResultTemplateError;
        const char *rest = text.Text();
        int left = text.Length();
        int pieces = 0;
        const bool limited = budget > 0;
        while (left > 0) {
            int start = pieces == 0 ? firstStart : laterStart;
            int fit = FitByUnits(rest, start);
            int room = std::max(0, lineWidth_ - start);
            if (fit > room) fit = CharBoundaryCut(rest, left, room);
            // A piece that takes nothing would never finish the text.
            if (fit <= 0) return kResultTemplateError;
            int r = Advance(cursor, pieces == 0 ? 0 : 1);
            if (r < 0) return r;
            if ((r = Place(cursor, kUnitLineEnd, start, rest, fit, AlignLeft)) < 0) return r;
            rest += fit;
            left -= fit;
            ++pieces;
            if (limited && pieces == budget) break;
        }
        if (state().detailLines > 0) {
            // The whole budget is reserved (with none, the rows printed), so the elements
            // stacked below never print over this one.
            int reserved = budget > 0 ? budget : pieces;
            // A budget of the payee or payer is the template's number as it stands; one past the
            // page's last row is as far as the cursor needs to go to fail.
            int64_t lastRow = std::min<int64_t>(int64_t{startRow} + reserved - 1, int64_t{rowCount()} + 1);
            // The payee and payer take their rows whether or not they printed a piece: an empty
            // name on a row below the page fails here as a filled one does, so a check (whose
            // trial invoices carry no names) refuses the template before a form is spent. The
            // total in words checked its start row already.
            const int64_t advance = std::max<int64_t>(0, lastRow - cursor);
            if (!started || advance > 0) {
                int r = Advance(cursor, static_cast<int32_t>(advance));
                if (r < 0) return r;
            }
            state().linesAfterDetails += reserved;
        }
        return 0;
    }

    const InvoiceRecord &record_;
    const TemplateElement &element_;
    int lineWidth_;
    bool captionsOn_;
    int captionLength_;
    int captionStart_;
};

int LayoutTitle(CElementLayout &e) {
    if (!e.captionsOn_) return 0;
    const int cs = e.captionStart_;
    const int64_t avail = std::min<int64_t>(e.element_.width, int64_t{e.lineWidth_} - cs);
    if (avail < 1) return kResultTemplateError;
    ElementText text;
    text.Append(e.element_.caption, sizeof e.element_.caption);
    int budget = e.ClampedBudget();
    int32_t cursor = 0;
    int printed = 0, lastStart = 0;
    int r = e.PlaceWrapped(text, static_cast<int>(avail), budget, cs, cs, AlignCentre, cursor, printed, lastStart);
    if (r < 0) return r;
    const uint8_t parts = e.config().invoice.printPartTitles;
    const uint8_t copy = e.record_.CopyKind;
    const char *copyTitle = nullptr;
    if ((parts == 1 || parts == 3) && copy == 1) copyTitle = gbk::kTxtInvoiceCopy;
    if ((parts == 2 || parts == 3) && copy == 3) copyTitle = gbk::kTxtStubCopy;
    if (copyTitle != nullptr) {
        if ((r = e.Advance(cursor, 1)) < 0) return r;
        if ((r = e.Place(cursor, e.lineWidth_, cs, copyTitle, static_cast<int>(std::strlen(copyTitle)), AlignCentre)) < 0)
            return r;
    }
    if ((r = e.ReserveBudget(cursor, budget, printed)) < 0) return r;
    return e.Added();
}

// Kinds 2, 5, 7, 9 and 11: caption and value on the first line, later lines under the value
// (the cashier's at column 0).
int LayoutCaptionedValue(CElementLayout &e, int kind, const char *value) {
    int avail = e.Available();
    if (avail < 1) return kResultTemplateError;
    ElementText text;
    e.AppendCaption(text);
    text.Append(value);
    const int cs = e.captionStart_, cl = e.captionLength_;
    int firstStart = e.captionsOn_ ? cs : cs + cl;
    int laterStart = kind == ElementCashier ? 0 : cs + cl;
    int budget = e.ClampedBudget();
    int32_t cursor = 0;
    int printed = 0, lastStart = 0;
    int r = e.PlaceWrapped(text, avail, budget, firstStart, laterStart, AlignLeft, cursor, printed, lastStart);
    if (r < 0) return r;
    if (kind == ElementInvoiceNo && e.record_.CopyKind == 2) {
        if ((r = e.Advance(cursor, 1)) < 0) return r;
        const char *banner = gbk::kTxtElectronicStub;
        if ((r = e.Place(cursor, e.lineWidth_, lastStart, banner, static_cast<int>(std::strlen(banner)), AlignCentre)) < 0)
            return r;
        e.state().extraLines += 1;
    }
    if (kind == ElementFiscalCode) return e.Added();
    if (kind == ElementTotalFigures) {
        if (e.state().detailLines > 0) {
            int left = budget - printed;
            if (left != 0 && left > printed && (r = e.Advance(cursor, left)) < 0) return r;
            e.state().linesAfterDetails += budget;
        }
        return e.Added();
    }
    if ((r = e.ReserveBudget(cursor, budget, printed)) < 0) return r;
    return e.Added();
}

int LayoutMachineNo(CElementLayout &e) {
    uint8_t machineNo[8];
    std::memcpy(machineNo, e.record_.MachineNo, sizeof machineNo);
    NumberText digits;
    FormatMachineNo(machineNo, digits);
    ElementText text;
    int start = e.element_.col;
    if (e.captionsOn_) {
        text.Append(gbk::kTxtMachineNoCaption);
        start = 0;
    }
    text.Append(digits.Text());
    int budget = e.ClampedBudget();
    int32_t cursor = 0;
    int printed = 0, lastStart = 0;
    int r = e.PlaceWrapped(text, e.element_.width, budget, start, start, AlignLeft, cursor, printed, lastStart);
    if (r < 0) return r;
    if ((r = e.ReserveBudget(cursor, budget, printed)) < 0) return r;
    return e.Added();
}

// Payee and payer: names measured in print units.
int LayoutName(CElementLayout &e, const char *fixedCaption, const char *name) {
    ElementText text;
    int firstStart = 0, laterStart = 0;
    if (e.captionsOn_) {
        text.Append(fixedCaption);
    } else {
        firstStart = e.element_.col;
        laterStart = FieldLength(e.element_.englishCaption);
    }
    text.Append(name);
    int32_t cursor = 0;
    int r = e.PlaceUnitFitted(text, e.element_.lines, firstStart, laterStart, cursor, false);
    return r < 0 ? r : e.Added();
}

int LayoutTotalWords(CElementLayout &e) {
    int avail = e.Available();
    if (avail < 1) return kResultTemplateError;
    ElementText text;
    e.AppendCaption(text);
    if (e.record_.InvoiceKind == 2) text.Append(gbk::kTxtRefundMark);
    AmountWords words;
    int32_t total = e.record_.TotalFen;
    AmountToChineseCapital(static_cast<uint32_t>(total), words);
    text.Append(words.Text());
    if (e.record_.NotReimbursable != 0) text.Append(gbk::kTxtNotReimbursable);
    int32_t cursor = 0;
    int r = e.Start(cursor);
    if (r < 0) return r;
    const int cs = e.captionStart_;
    r = e.PlaceUnitFitted(text, e.ClampedBudget(), e.captionsOn_ ? cs : cs + e.captionLength_, 0, cursor, true);
    return r < 0 ? r : e.Added();
}

int LayoutIssueDate(CElementLayout &e) {
    ElementText text;
    int start = e.element_.col;
    if (e.captionsOn_) {
        // The caption's letters and spaces are dropped, its Chinese kept; a single-byte letter
        // is only ever a whole character, never the second byte of one.
        const char *caption = e.element_.caption;
        for (int i = 0; i < e.captionLength_;) {
            uint8_t b = static_cast<uint8_t>(caption[i]);
            if (IsLeadByte(b) && i + 1 < e.captionLength_) {
                text.Append(caption + i, 2);
                i += 2;
                continue;
            }
            bool drop = b == ' ' || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
            if (!drop) text.Append(caption + i, 1);
            ++i;
        }
        start = std::max(0, static_cast<int>(e.element_.col) - e.captionLength_);
    }
    int64_t avail = e.element_.width;
    if (avail + start > e.lineWidth_) avail = int64_t{e.lineWidth_} - start;
    if (avail < 1) return kResultTemplateError;
    IssueDateBcd issueDate;
    std::memcpy(issueDate, e.record_.IssueDate, sizeof issueDate);
    NumberText date;
    FormatIssueDate(PrintedIssueDate(issueDate), e.config().invoice.printIssueTime != 0, date);
    text.Append(date.Text());
    int32_t cursor = 0;
    int r = e.Start(cursor);
    if (r < 0) return r;
    if ((r = e.Place(cursor, e.lineWidth_, start, text.Text(), text.Length(), AlignLeft)) < 0) return r;
    return e.Added();
}

}  // namespace

int LayoutInvoiceElement(const PrintTemplate &config, const PageRows &rows, int rowCount, LayoutState &state, int kind,
                         const InvoiceRecord &record) {
    if (kind == ElementDetails) return LayoutItemDetails(config, rows, rowCount, state, record);
    if (kind < ElementTitle || kind > ElementFiscalCode) return kResultNoMessage;
    const InvoiceTemplate &invoice = config.invoice;
    const TemplateElement &element = invoice.elements[InvoiceElementIndex(kind)];
    CElementLayout e(config, rows, rowCount, state, record, element);
    switch (kind) {
        case ElementTitle: return LayoutTitle(e);
        case ElementInvoiceNo: {
            NumberText number;
            FormatInvoiceNo(record.InvoiceNo, number);
            return LayoutCaptionedValue(e, kind, number.Text());
        }
        case ElementMachineNo: return LayoutMachineNo(e);
        case ElementPayee: return LayoutName(e, gbk::kTxtPayeeCaption, RecordText<201>(record.PayeeName).bytes);
        case ElementTaxNo: return LayoutCaptionedValue(e, kind, RecordText<21>(record.TaxNo).bytes);
        case ElementIssueDate: return LayoutIssueDate(e);
        case ElementCashier: return LayoutCaptionedValue(e, kind, RecordText<11>(record.Issuer).bytes);
        case ElementPayer: return LayoutName(e, gbk::kTxtPayerCaption, RecordText<201>(record.PayerName).bytes);
        case ElementTotalFigures: {
            NumberText figures;
            FormatTotalFigures(record.TotalFen, record.InvoiceKind == 2, figures);
            return LayoutCaptionedValue(e, kind, figures.Text());
        }
        case ElementTotalWords: return LayoutTotalWords(e);
        case ElementFiscalCode: {
            if (record.CopyKind == 3 && invoice.stubPrintsFiscalCode == 0) return 0;
            uint8_t code[8];
            std::memcpy(code, record.FiscalCode, sizeof code);
            NumberText digits;
            FormatFiscalCode(code, digits);
            return LayoutCaptionedValue(e, kind, digits.Text());
        }
        default: return kResultNoMessage;
    }
}

}  // namespace invoiceprint
