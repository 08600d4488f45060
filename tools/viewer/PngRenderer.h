// Draws simulated paper as a PNG: every form one below the other with real glyphs where the
// printer puts them, a dashed red cut line after each cut, and optionally a scanned blank form
// under every form so a template can be fitted to it.
//
// Scale: pixelsPerUnit pixels per motion unit, the same across and down the paper, so a
// template's horizontal drift shows as it will print: 10 units per single-byte character, 16
// plus the FS S spacing per two-byte character.
#ifndef INVOICEPRINT_TOOLS_VIEWER_PNGRENDERER_H
#define INVOICEPRINT_TOOLS_VIEWER_PNGRENDERER_H

#include <cstdint>
#include <string>
#include <vector>

#include "PaperModel.h"

namespace invoiceprint {

constexpr int kCellHeight = 24;    // units: the box a row's glyphs are drawn in, from the row's y
constexpr int kGlyphHeight = 20;   // units: the glyphs' em height (their em width is 16)
constexpr int kBaseline = 19;      // units below the row's y
constexpr int kPaperMargin = 20;   // units left and right of the printed line
constexpr int kTopMargin = 8;      // units above the first form and below the last
constexpr int kFormGap = 16;       // units between two forms; the cut line runs through its middle
constexpr int kMinimumLineUnits = 420;  // the paper is at least one full printed line wide

struct PngOptions {
    std::string fontPath;      // empty: the first of the known CJK font files installed
    std::string formImage;     // a PNG of the blank form drawn under every form; empty: none
    double formOffsetX = 0;    // where the scan's top left corner lies, motion units from the
    double formOffsetY = 0;    // line start and from the form's top
    double formScale = 1.0;    // motion units per scan pixel (1 for a 180 dpi scan)
    int pixelsPerUnit = 2;
};

// Where things stand on the image, in motion units.
struct PaperLayout {
    int width = 0;                 // whole image
    int height = 0;
    int lineLeft = kPaperMargin;   // x of the line start
    std::vector<int> formTop;      // y of each form's top
    std::vector<int> formHeight;
    std::vector<int> cutLine;      // y of the cut line after each form; -1 when not cut
};

// scanRight: how far the form scan reaches to the right, offset included, in units from the line
// start (0 without a scan); the paper is made wide enough for it. A form is as tall as the paper
// the printer fed for it (or its last row), never taller: the scan is cut off there, so a short
// strip of paper shows as short.
PaperLayout ComputePaperLayout(const Paper &paper, double scanRight);

// An RGB image, 3 bytes per pixel, row after row.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Ink of the printed text, and the cut line.
constexpr uint8_t kInk[3] = {16, 24, 96};
constexpr uint8_t kCutColour[3] = {210, 0, 0};

// The font file RenderPaperImage would use: options.fontPath, or the first known CJK font
// installed. Empty when none is found.
std::string FindCjkFont(const std::string &requested);

// Draws paper into image. Returns false with a one-line reason in error when the font or the
// form scan cannot be read or the picture would be too large to hold.
bool RenderPaperImage(const Paper &paper, const PngOptions &options, RgbImage &image, std::string &error);

// Reads and writes PNG files as RGB (alpha composed onto white). false with a reason on failure.
bool ReadPng(const std::string &path, RgbImage &image, std::string &error);
bool WritePng(const std::string &path, const RgbImage &image, std::string &error);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_VIEWER_PNGRENDERER_H
