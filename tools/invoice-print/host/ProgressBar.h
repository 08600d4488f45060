// The progress bar of print and summary: the library reports each chunk of a page it trickles
// to the printer through the host's InvoicePrintProgress, and the tool draws it on standard
// error, on one line it redraws: the bar, the bytes of the page, the copy, and the seconds left
// at the library's pace (11 bytes every 50 ms). Only when standard error is a terminal; otherwise
// nothing is written.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_PROGRESSBAR_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_PROGRESSBAR_H

#include <string>

namespace invoiceprint {

struct PrintTemplate;

// The copies an invoice of the loaded template prints (at most 3); 0 for none loaded (the bar
// then shows no count of copies).
int TemplateCopies(const PrintTemplate *loaded);

// The pages the job will send: the template's copies for an invoice, or 1 for an invoice in
// single-copy mode (copyMode 2) and for a summary.
int ExpectedPages(int templateCopies, bool invoice, int copyMode);

// Starts drawing for a job of pages pages; the bar stays off when standard error is no terminal.
void StartProgress(int pages);
// Ends the bar's line, so that what follows starts on a line of its own.
void EndProgress();
// Ends the bar's line for a message in the middle of the job; the next report draws it again.
void BreakProgressLine();

// The line drawn for one report, without the carriage return (for tests): e.g.
// "[##########----------]  220/440 bytes  copy 2/3  4 s left".
std::string ProgressLine(int bytesSent, int bytesTotal, int page, int pages);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_PROGRESSBAR_H
