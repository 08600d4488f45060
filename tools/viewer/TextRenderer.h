// Shows simulated paper as UTF-8 text: one form after the other, each with a header line, its
// settings, a column ruler in bytes and one line per printed row labelled with its position in
// motion units. A two-byte character takes two byte columns, as it takes two cells in a terminal.
#ifndef INVOICEPRINT_TOOLS_VIEWER_TEXTRENDERER_H
#define INVOICEPRINT_TOOLS_VIEWER_TEXTRENDERER_H

#include <string>
#include <vector>

#include "PaperModel.h"

namespace invoiceprint {

// The rows of a form as UTF-8 lines, trailing spaces dropped. Characters printed over one
// another on the same row merge by byte column, the later one winning and spaces covering
// nothing; a two-byte character half covered by a later one leaves a space in its other half.
std::vector<std::string> FormRowTexts(const Form &form);

// The whole paper as text, ending with a line per unknown byte run.
std::string RenderPaperText(const Paper &paper);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_VIEWER_TEXTRENDERER_H
