// The virtual printer of invoice-print: `invoice-print view CAPTURE` shows a captured byte
// stream as the paper the printer would produce, as text and optionally as a PNG.
#ifndef INVOICEPRINT_TOOLS_VIEWER_VIEWER_H
#define INVOICEPRINT_TOOLS_VIEWER_VIEWER_H

#include <iosfwd>
#include <string>
#include <vector>

#include "CommandHelp.h"
#include "PngRenderer.h"

namespace invoiceprint {

// Exit statuses of the view command and of RenderCaptureToPng.
constexpr int kViewOk = 0;
constexpr int kViewUnknownBytes = 1;  // the page is still shown; the bytes are reported
constexpr int kViewFailed = 2;        // usage or input error; nothing usable was produced

// The arguments after "view": CAPTURE [--png FILE] [--form IMAGE] [--form-offset X,Y]
// [--form-scale S] [--font FILE] [--help]. Writes the page as text to out and every reason and
// report to err (one line each). Returns one of the statuses above.
int RunViewCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

// The same on the process's standard streams; argv holds the arguments after "view".
int RunViewCommand(int argc, char **argv);

// Renders the capture file to a PNG in one step (the --preview of print and summary).
// Returns kViewOk; kViewUnknownBytes with the PNG written and the unknown bytes described in
// message, one line each; or kViewFailed with a one-line reason in message.
int RenderCaptureToPng(const std::string &capture, const std::string &png, const PngOptions &options,
                       std::string &message);

// The values of --form-offset X,Y (motion units) and --form-scale S (> 0), shared by every command
// that lays a form scan under the paper. false with a one-line reason when the text is no such value.
bool ParseFormOffset(const std::string &text, PngOptions &options, std::string &error);
bool ParseFormScale(const std::string &text, PngOptions &options, std::string &error);

// The view command's help and options: its entry in the tool's table of subcommands, and what
// its parser accepts.
const CommandHelp &ViewHelp();

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_VIEWER_VIEWER_H
