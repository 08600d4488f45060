// The page the designer shows: the template's text composed by the library itself for a sample
// document, printed into a capture file and drawn by the virtual printer, every copy the paper
// shows. The scanned blank form is not drawn in: the page lays it under the picture itself, so
// the person can move and scale it without a new picture. The browser never lays anything out; it only places boxes on this picture
// with the geometry reported here.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNPREVIEW_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNPREVIEW_H

#include <string>
#include <vector>

#include "documents/HostDocument.h"
#include "PngRenderer.h"

namespace invoiceprint {

// The designer's drawing scale: one pixel per motion unit, so a byte column is 10 pixels.
constexpr int kDesignPixelsPerUnit = 1;

struct DesignPreview {
    bool loads = false;      // the library loaded the template
    std::string loadReason;  // when it did not: why not, as far as the library says (UTF-8)
    std::string png;         // the first form as a PNG file's bytes; empty when none was drawn
    std::string failure;     // why no picture was drawn (UTF-8); empty when one was
    std::vector<std::string> messages;  // what the library would have told the operator (UTF-8)
    int width = 0;           // of the picture, pixels
    int height = 0;
    int lineLeft = 0;        // pixels from the left to byte column 0
    int formTop = 0;         // pixels from the top to the top of the first form
    std::vector<int> copyTops;     // where each copy the paper shows starts, pixels from the top
    std::vector<int> copyHeights;  // down to the next copy or the end of its form
    int lineSpacing = 30;    // motion units from one row to the next
};

// Composes previews in a private working directory that the caller owns and removes.
class PreviewComposer {
public:
    // invoice is the sample invoice; summary the sample summary report, printed with SummaryKind
    // 0 for block 1 and 1 for block 2. form carries the font (its scan is left to the page).
    PreviewComposer(std::string workDir, HostDocument invoice, HostDocument summary, PngOptions form);

    // Composes block 0 (the invoice) or a summary block (1, 2) of the GBK template text. Not
    // reentrant: the library keeps one loaded template per process.
    DesignPreview Compose(const std::string &gbkText, int block);

private:
    std::string workDir_;
    HostDocument invoice_;
    HostDocument summary_;
    PngOptions form_;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_DESIGNPREVIEW_H
