/*
 * Runs the view command: reads a capture of printer bytes and shows it as text, on request with a
 * command list and a PNG. ParseArguments fills ViewArguments by the option table in ViewHelp, and
 * LoadPaper streams the file through CPaperStream into a Paper, which the text and PNG renderers
 * then draw. CommandList reads the file a second time through a decoder of its own. Results go to
 * out and complaints to err, while the return value tells success, unknown bytes and failure
 * apart. RenderCaptureToPng takes the same load and draw steps without arguments or a text page.
 */
#include "Viewer.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <system_error>

#include "EscPosDecoder.h"
#include "PaperModel.h"
#include "TextRenderer.h"

namespace invoiceprint {
namespace {

// Hands the capture file to feed in pieces, so that a capture of any size is read in bounded
// memory.
bool StreamCapture(const std::string &path, const std::function<void(const char *, size_t)> &feed, std::string &error) {
    // The error_code overload does not throw; a path that does not exist gives false here and is
    // reported by the open below.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        error = "the capture " + path + " is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Saved before the message is built, since those calls may change errno. A value of 0
        // would read as success, so ENOENT takes its place.
        const int saved = errno;
        error = "cannot open the capture " + path + ": " + std::generic_category().message(saved ? saved : ENOENT);
        return false;
    }
    std::vector<char> piece(64 * 1024);
    // The read that meets the end of the file sets eof and fail, yet gcount still tells what
    // arrived: 100000 bytes come as 65536 and then 34464. An empty file never reaches feed and
    // counts as read.
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (in.gcount() > 0) feed(piece.data(), static_cast<size_t>(in.gcount()));
    }
    // Tests bad and not fail, which the normal end of file sets too. feed may already have had
    // part of the capture by now, so callers discard what they built when this returns false.
    if (in.bad()) {
        error = "cannot read the capture " + path;
        return false;
    }
    return true;
}

// Succeeds when strtod consumes the whole text, so "1.5x" is refused. strtod also takes "inf" and
// "nan", so range checks are left to the callers. value may be overwritten even on failure.
bool ParseNumber(const std::string &text, double &value) {
    if (text.empty()) return false;
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

struct ViewArguments {
    std::string capture;
    std::string png;
    PngOptions pngOptions;
    PaperLimits limits;
    // Tells a range the user typed from the default limits: finding no form is a failure only in
    // the first case.
    bool formsGiven = false;
    bool commands = false;
    bool help = false;
};

// "N" or "N-M", forms counted from 1.
bool ParseFormRange(const std::string &text, PaperLimits &limits) {
    const size_t dash = text.find('-');
    // Without a dash the first substr takes the whole text and last repeats it, so "7" means 7 to
    // 7. "2-" and "-3" leave one side empty and fail in number; "2-5-7" fails on the dash left in
    // "5-7".
    const std::string first = text.substr(0, dash), last = dash == std::string::npos ? first : text.substr(dash + 1);
    const auto number = [](const std::string &digits, int &value) {
        // Nine digits at most keep the value below the int limit, so std::stoi cannot throw.
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
        value = std::stoi(digits);
        return value >= 1;
    };
    return number(first, limits.firstForm) && number(last, limits.lastForm) && limits.firstForm <= limits.lastForm;
}

// Accepts "--name VALUE" and "--name=VALUE", and exactly the options ViewHelp lists.
bool ParseArguments(const std::vector<std::string> &args, ViewArguments &parsed, std::string &error) {
    OptionWalker walker(args, OptionStyle::Command);
    while (walker.Next()) {
        const std::string &name = walker.Name();
        // The table in ViewHelp decides which options exist and which take a value. -h is compared
        // by name ahead of the null check, as the table does not hold it.
        const CommandOption *option = FindOption(ViewHelp().options, name);
        std::string text;
        if (!walker.IsOption()) {
            if (!parsed.capture.empty()) {
                error = "one capture file only (got \"" + parsed.capture + "\" and \"" + name + "\")";
                return false;
            }
            parsed.capture = name;
        } else if (name == "--help" || name == "-h") {
            // Does not end the loop, so a bad option elsewhere still fails; it only lifts the
            // checks after the loop.
            parsed.help = true;
        } else if (option == nullptr) {
            error = "unknown option " + name;
            return false;
        } else if (!option->takesValue) {
            // Any table entry without a value ends up here, so a second such option needs a branch
            // of its own before this one.
            parsed.commands = true;  // --commands, the one flag of the view's entry
        } else if (!walker.TakeValue(&text)) {
            error = name + " needs a value";
            return false;
        } else if (name == "--png") {
            parsed.png = text;
        } else if (name == "--form") {
            parsed.pngOptions.formImage = text;
        } else if (name == "--font") {
            parsed.pngOptions.fontPath = text;
        } else if (name == "--form-offset") {
            if (!ParseFormOffset(text, parsed.pngOptions, error)) return false;
        } else if (name == "--forms") {
            if (!ParseFormRange(text, parsed.limits)) {
                error = "--forms wants N or N-M, forms counted from 1, not \"" + text + "\"";
                return false;
            }
            parsed.formsGiven = true;
        } else if (!ParseFormScale(text, parsed.pngOptions, error)) {  // --form-scale
            // The name is --form-scale by elimination. A new option with a value needs its branch
            // above, or its text would be parsed as a scale.
            return false;
        }
    }
    if (!parsed.help && parsed.capture.empty()) {
        error = "no capture file given";
        return false;
    }
    // The scan and its placement are drawn only into a picture; without one they would be
    // silently ignored.
    if (!parsed.help && parsed.png.empty() &&
        (!parsed.pngOptions.formImage.empty() || !parsed.pngOptions.fontPath.empty())) {
        // When both were given, --form is the one named.
        error = std::string(parsed.pngOptions.formImage.empty() ? "--font" : "--form") + " draws into the picture: add --png FILE";
        return false;
    }
    return true;
}

// Decodes and simulates a capture file, keeping what the limits allow.
bool LoadPaper(const std::string &capture, Paper &paper, std::string &error, const PaperLimits &limits = PaperLimits()) {
    // paper is assigned after the whole file has been read, so on failure it keeps what it held.
    // Callers that pass no limits get the defaults of PaperLimits.
    CPaperStream stream(limits);
    if (!StreamCapture(capture, [&stream](const char *data, size_t size) { stream.Feed(data, size); }, error)) return false;
    paper = stream.Finish();
    return true;
}

// Every command of the capture in words beside its bytes, one a line with its offset.
std::string CommandList(const std::string &capture) {
    // Decodes the capture anew rather than using the Paper, so the list covers the whole file even
    // when --forms picks a few forms. A failed read gives an empty string and no partial list.
    std::string error, text = "commands:\n";
    size_t listed = 0;
    CEscPosStreamDecoder decoder([&](const EscPosEvent &event) {
        const std::string words = DescribeCommand(event);
        // Events without words are neither listed nor counted. Counting goes on past 10000
        // although no text is added, so 10250 commands end with "(250 more)".
        if (words.empty() || ++listed > 10000) return;
        text += "  " + std::to_string(event.offset) + ": " + words + "\n";
    });
    if (!StreamCapture(capture, [&decoder](const char *data, size_t size) { decoder.Feed(data, size); }, error)) {
        return std::string();
    }
    // Must come before listed is read, so that events delivered at the end of the stream are in
    // the count.
    decoder.Finish();
    if (listed > 10000) text += "  (" + std::to_string(listed - 10000) + " more)\n";
    return text;
}

// What the page above does not show, one line each.
std::string Omissions(const Paper &paper, const ViewArguments &parsed) {
    // The conditions are independent and several lines may appear together; an empty result means
    // there is nothing to report.
    std::string text;
    if (paper.cutOff) {
        text += "invoice-print view: the capture ends in the middle of a command: it is cut off, and the printer "
                "would still be waiting for the rest\n";
    }
    // The same condition makes RunViewCommand return kViewFailed, so this line is the reason the
    // user sees for that status.
    if (parsed.formsGiven && paper.forms.empty()) {
        text += "invoice-print view: the capture holds " + std::to_string(paper.formCount) + " form(s); none is in " +
                std::to_string(parsed.limits.firstForm) + "-" + std::to_string(parsed.limits.lastForm) + "\n";
    }
    if (paper.glyphsNotKept) {
        text += "invoice-print view: the paper holds more than " + std::to_string(parsed.limits.maxGlyphs) +
                " characters; what follows offset " + std::to_string(paper.glyphsNotKeptFrom) +
                " is not shown: pick forms with --forms N-M\n";
    }
    if (paper.unknownNotKept > 0) {
        text += "invoice-print view: " + std::to_string(paper.unknownNotKept) + " further run(s) of unknown bytes are not listed\n";
    }
    return text;
}

}  // namespace

// Splits at the first comma, so "10,-5" gives X 10 and Y -5, while "1,2,3" fails because "2,3" is
// no number. A positive X moves the scan to the right and a positive Y moves it down. X may
// already be stored when Y is refused.
bool ParseFormOffset(const std::string &text, PngOptions &options, std::string &error) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos || !ParseNumber(text.substr(0, comma), options.formOffsetX) ||
        !ParseNumber(text.substr(comma + 1), options.formOffsetY)) {
        error = "--form-offset wants X,Y in motion units, not \"" + text + "\"";
        return false;
    }
    return true;
}

bool ParseFormScale(const std::string &text, PngOptions &options, std::string &error) {
    // The negated comparison refuses NaN as well as 0 and negative numbers. Infinity passes here
    // and is stopped by RenderPaperImage.
    if (!ParseNumber(text, options.formScale) || !(options.formScale > 0)) {
        error = "--form-scale wants a positive number, not \"" + text + "\"";
        return false;
    }
    return true;
}

// Serves both as the text for --help and as the table ParseArguments looks options up in, so the
// flag after a name changes how the command line is read. It is built on the first call and lives
// until the program ends.
const CommandHelp &ViewHelp() {
    static const CommandHelp help = {
        "usage: invoice-print view CAPTURE [--forms N-M] [--commands] [--png FILE] [--form IMAGE]\n"
        "                          [--form-offset X,Y] [--form-scale S] [--font FILE]\n"
        "\n",
        "Shows the byte stream a printer received (a capture file) as the paper it prints:\n"
        "every form as text with a column ruler and the position of each row in motion units\n"
        "(1/180 inch), the cut between forms and the paper-handling settings in effect.\n"
        "Bytes the viewer does not understand are listed with their offset.\n"
        "\n",
        {{"--forms", true, "  --forms N-M         show only forms N to M of a long capture (N alone: one form)\n"},
         {"--commands", false, "  --commands          also list every command, in words beside its bytes\n"},
         {"--png", true,
          "  --png FILE          also draw the paper as a PNG, with real glyphs: a single-byte\n"
          "                      character 10 units wide, a two-byte one 16 plus its spacing\n"},
         {"--form", true, "  --form IMAGE        a scan (PNG) of the blank form, drawn under every form\n"},
         {"--form-offset", true,
          "  --form-offset X,Y   where the scan's top left corner lies, in motion units from\n"
          "                      the start of the line and the top of the form (default 0,0)\n"},
         {"--form-scale", true,
          "  --form-scale S      motion units per scan pixel (default 1: a 180 dpi scan;\n"
          "                      0.6 for 300 dpi)\n"},
         {"--font", true,
          "  --font FILE         the CJK font to draw with (default: WenQuanYi Zen Hei); it must\n"
          "                      have Chinese glyphs\n"}},
        "\n"
        "Exit status: 0 shown, 1 shown but some bytes were not understood, 2 usage or input\n"
        "error.\n"};
    return help;
}

// Checks the outcome from worst to mildest: bad arguments, an unreadable capture, a failed
// picture, an empty range, unknown bytes. The first that applies sets the return value.
int RunViewCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    ViewArguments parsed;
    std::string error;
    if (!ParseArguments(args, parsed, error)) {
        err << "invoice-print view: " << error << " (see invoice-print view --help)\n";
        return kViewFailed;
    }
    if (parsed.help) {
        out << HelpText(ViewHelp());
        return kViewOk;
    }
    Paper paper;
    if (!LoadPaper(parsed.capture, paper, error, parsed.limits)) {
        err << "invoice-print view: " << error << "\n";
        return kViewFailed;
    }
    // Written before the picture is attempted, so the text page is already out when drawing or
    // saving the PNG fails.
    out << RenderPaperText(paper);
    if (parsed.commands) out << CommandList(parsed.capture);
    if (!parsed.png.empty()) {
        RgbImage image;
        // WritePng runs only if drawing succeeded, and error holds the reason of whichever step
        // failed.
        if (!RenderPaperImage(paper, parsed.pngOptions, image, error) || !WritePng(parsed.png, image, error)) {
            err << "invoice-print view: " << error << "\n";
            return kViewFailed;
        }
        out << "wrote " << parsed.png << " (" << image.width << " x " << image.height << " pixels)\n";
    }
    // Goes to err, which keeps these remarks out of a page redirected to a file.
    err << Omissions(paper, parsed);
    if (parsed.formsGiven && paper.forms.empty()) return kViewFailed;
    if (!paper.unknown.empty()) {
        // Adds the runs that were counted but not kept, so the total covers more than the lines
        // listed.
        err << "invoice-print view: " << paper.unknown.size() + paper.unknownNotKept
            << " run(s) of bytes not understood, listed after the page; they were not printed\n";
        return kViewUnknownBytes;
    }
    return kViewOk;
}

// Every element of argv becomes an argument; none is skipped here as a program name.
int RunViewCommand(int argc, char **argv) {
    return RunViewCommand(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr);
}

// message has two uses: the reason on failure, otherwise one line per unknown run kept, and empty
// if there was none. With unknown bytes the PNG has still been written, so kViewUnknownBytes does
// not mean that the picture is missing.
int RenderCaptureToPng(const std::string &capture, const std::string &png, const PngOptions &options,
                       std::string &message) {
    Paper paper;
    RgbImage image;
    // The steps run from left to right and stop at the first failure, so a capture that cannot be
    // read leaves the PNG file untouched.
    if (!LoadPaper(capture, paper, message) || !RenderPaperImage(paper, options, image, message) ||
        !WritePng(png, image, message)) {
        return kViewFailed;
    }
    message.clear();
    for (const EscPosEvent &event : paper.unknown) message += DescribeUnknown(event) + "\n";
    return paper.unknown.empty() ? kViewOk : kViewUnknownBytes;
}

}  // namespace invoiceprint
