// What laying out one page came to: the page's length, or the named reason it could not be laid
// out. The invoice and summary pages (InvoicePage.h, SummaryPage.h) answer with it; the engine
// turns the reason into the operator's message and the check into its own result.
#ifndef INVOICEPRINT_LAYOUT_PAGELAYOUT_H
#define INVOICEPRINT_LAYOUT_PAGELAYOUT_H

namespace invoiceprint {

// The values are the result codes of the layout operations underneath (PageModel.h).
enum class LayoutFailure : int {
    None = 0,
    NoMessage = -1,       // failed, with nothing that would help the operator
    DetailSpace = -2,     // the detail rows ran out
    TemplateError = -3,   // the template's configuration cannot be laid out
    BufferTooSmall = -4,  // the page does not fit the buffer it was given
};

struct PageLayout {
    int length = 0;  // on success: the page's bytes including the terminating NUL
    LayoutFailure failure = LayoutFailure::None;

    bool ok() const { return failure == LayoutFailure::None; }
    static PageLayout Laid(int length) { return {length, LayoutFailure::None}; }
    static PageLayout Failed(LayoutFailure failure) { return {0, failure}; }
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_LAYOUT_PAGELAYOUT_H
