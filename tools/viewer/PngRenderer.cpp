/*
 * Turns simulated paper into an RGB pixel buffer and moves such buffers to and from PNG files.
 * RenderPaperImage checks the options, loads the optional scan, opens the font and asks
 * ComputePaperLayout for positions in motion units, which it multiplies by pixelsPerUnit to draw.
 * Within a form the order is scan, then underlines and glyphs, then cut line, since later drawing
 * covers earlier. Glyphs come from CGlyphSource, which renders a character through FreeType once
 * and caches it, and reach the image through CCanvas, which clips and blends. The picture's memory
 * is taken after its size has passed the kMaxPixels check.
 */
#include "PngRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>

#include "GbkText.h"

namespace invoiceprint {
namespace {

// Enough for a roll of a few metres at the default scale; a capture that feeds further is
// almost always a runaway feed, and refusing it beats exhausting memory.
constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;

// Known places of Debian's CJK fonts, the preferred first.
const char *const kFontCandidates[] = {
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc",
    "/usr/share/fonts/truetype/arphic/uming.ttc",
    "/usr/share/fonts/truetype/arphic/ukai.ttc",
};

// Opens the file but reads nothing, so a file that is not a font passes here and is turned down
// later by CGlyphSource::Open.
bool Readable(const std::string &path) { return std::ifstream(path, std::ios::binary).good(); }

struct FreeTypeLibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FreeTypeFaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// One rendered character, copied out of FreeType because the face's glyph slot is overwritten by
// the next load. present also stays false when rendering failed or gave something other than 8-bit
// grey; a glyph with nothing to draw is present with an empty coverage.
struct GlyphBitmap {
    bool present = false;  // the font has the character
    int left = 0;          // pixels from the pen position to the bitmap's left edge
    int top = 0;           // pixels from the baseline up to the bitmap's top row
    int width = 0;
    int rows = 0;
    int advance = 0;       // pixels
    // Row after row without padding, width * rows bytes; 0 is no ink, 255 full ink.
    std::vector<uint8_t> coverage;
};

// Open must have succeeded before Get is called, since Get uses face_ unchecked.
class CGlyphSource {
public:
    bool Open(const std::string &path, int pixelsPerUnit, std::string &error) {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0) {
            error = "cannot start FreeType";
            return false;
        }
        library_.reset(library);
        FT_Face face = nullptr;
        // Index 0 takes the first face of the file, which matters for the .ttc candidates: they
        // are collections.
        if (FT_New_Face(library_.get(), path.c_str(), 0, &face) != 0) {
            error = "cannot read the font " + path;
            return false;
        }
        face_.reset(face);
        // Square-dotted printers draw their characters taller than wide: a 16-unit character
        // cell under a 20-unit em height matches the print.
        if (FT_Set_Pixel_Sizes(face_.get(), kDoubleByteWidth * pixelsPerUnit, kGlyphHeight * pixelsPerUnit) != 0) {
            error = "the font " + path + " cannot be scaled";
            return false;
        }
        // Every invoice prints Chinese; a font without it would draw empty boxes everywhere.
        if (FT_Get_Char_Index(face_.get(), U'\u53D1') == 0 || FT_Get_Char_Index(face_.get(), U'\u7968') == 0) {
            error = "the font " + path + " has no Chinese glyphs (发票 is missing): give a CJK font with --font";
            return false;
        }
        return true;
    }

    // Renders a character on its first request and answers from cache_ afterwards. The empty entry
    // is made before rendering, so a character that fails is remembered as absent and not tried
    // again. The reference stays valid while this object lives, because a std::map does not move
    // its entries when others are added.
    const GlyphBitmap &Get(char32_t codePoint) {
        auto it = cache_.find(codePoint);
        if (it != cache_.end()) return it->second;
        GlyphBitmap &glyph = cache_[codePoint];
        // Code point 0 counts as missing, like glyph index 0, which FreeType returns for a
        // character the font lacks.
        const FT_UInt index = codePoint == 0 ? 0 : FT_Get_Char_Index(face_.get(), codePoint);
        if (index == 0 || FT_Load_Glyph(face_.get(), index, FT_LOAD_RENDER) != 0) return glyph;
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap &bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return glyph;
        glyph.present = true;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.rows = static_cast<int>(bitmap.rows);
        // FreeType gives the advance in 1/64 pixel: 1792 >> 6 is 28 pixels.
        glyph.advance = static_cast<int>(slot->advance.x >> 6);
        glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.rows);
        for (int r = 0; r < glyph.rows; ++r) {
            // pitch is the distance in bytes between rows in FreeType's buffer and may exceed the
            // width; the copy drops that padding.
            const unsigned char *src = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
            std::copy(src, src + glyph.width, glyph.coverage.begin() + static_cast<ptrdiff_t>(r) * glyph.width);
        }
        return glyph;
    }

private:
    // Declared before face_ so that it is destroyed after it. FT_Done_FreeType also releases the
    // faces still open, so in the other order face_ would free its face a second time.
    std::unique_ptr<FT_LibraryRec_, FreeTypeLibraryDeleter> library_;
    std::unique_ptr<FT_FaceRec_, FreeTypeFaceDeleter> face_;
    std::map<char32_t, GlyphBitmap> cache_;
};

struct Rect {
    int x0, y0, x1, y1;  // pixels, half-open
};

// Puts colour on an image it only refers to, so the image must outlive it.
class CCanvas {
public:
    explicit CCanvas(RgbImage &image) : image_(image) {}

    // Mixes colour over a pixel, with alpha from 0 (unchanged) to 255 (replaced). Pixels outside
    // clip or the image are dropped, so callers may run over the edges. On white 255 with ink 16
    // and alpha 128 the channel becomes (255 * 127 + 16 * 128) / 255 = 135.
    void Blend(int x, int y, const uint8_t colour[3], int alpha, const Rect &clip) {
        if (x < clip.x0 || x >= clip.x1 || y < clip.y0 || y >= clip.y1) return;
        if (x < 0 || y < 0 || x >= image_.width || y >= image_.height || alpha <= 0) return;
        uint8_t *p = &image_.pixels[(static_cast<size_t>(y) * image_.width + x) * 3];
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((p[k] * (255 - alpha) + colour[k] * alpha) / 255);
    }

    void Set(int x, int y, const uint8_t colour[3]) { Blend(x, y, colour, 255, Rect{0, 0, image_.width, image_.height}); }

private:
    RgbImage &image_;
};

// Centres the glyph's advance in the cell, then moves it shift pixels to the right. A 16-unit cell
// at 2 pixels per unit is 32 pixels wide, so an advance of 28 puts the pen 2 pixels in. The cell
// is also the clip: ink reaching beyond it is lost rather than running into a neighbour.
void DrawGlyph(CCanvas &canvas, const GlyphBitmap &glyph, const Rect &cell, int baseline, int shift) {
    const int penX = cell.x0 + ((cell.x1 - cell.x0) - glyph.advance) / 2 + shift;
    for (int r = 0; r < glyph.rows; ++r) {
        for (int c = 0; c < glyph.width; ++c) {
            const int alpha = glyph.coverage[static_cast<size_t>(r) * glyph.width + c];
            canvas.Blend(penX + glyph.left + c, baseline - glyph.top + r, kInk, alpha, cell);
        }
    }
}

// A character the font lacks shows as an empty box, never as nothing.
void DrawMissingBox(CCanvas &canvas, const Rect &cell, int inset) {
    // Half-open like the cell, hence the - 1 for the last row and column drawn below.
    const Rect box{cell.x0 + inset, cell.y0 + inset, cell.x1 - inset, cell.y1 - inset};
    for (int x = box.x0; x < box.x1; ++x) {
        canvas.Blend(x, box.y0, kInk, 255, cell);
        canvas.Blend(x, box.y1 - 1, kInk, 255, cell);
    }
    for (int y = box.y0; y < box.y1; ++y) {
        canvas.Blend(box.x0, y, kInk, 255, cell);
        canvas.Blend(box.x1 - 1, y, kInk, 255, cell);
    }
}

// Walks the paper's pixels and looks up the scan pixel under each, so that enlarging the scan
// leaves no holes. At 2 pixels per unit, lineLeft 20, offset 0 and scale 0.6, image column 101 is
// unit 50.5 - 20 = 30.5, which is scan column floor(50.8) = 50. Pixels the scan does not reach
// keep their colour.
void DrawScan(RgbImage &image, const RgbImage &scan, const PngOptions &o, int formTop, int formHeight, int lineLeft) {
    const int ppu = o.pixelsPerUnit;
    const int y0 = formTop * ppu;
    const int y1 = std::min(image.height, (formTop + formHeight) * ppu);
    for (int y = std::max(0, y0); y < y1; ++y) {
        const double unitY = (y - y0) / static_cast<double>(ppu) - o.formOffsetY;
        // floor and not a plain cast: a cast would turn -0.5 into 0 and repeat the scan's first
        // row above its edge.
        const long sy = static_cast<long>(std::floor(unitY / o.formScale));
        if (sy < 0 || sy >= scan.height) continue;
        for (int x = 0; x < image.width; ++x) {
            const double unitX = x / static_cast<double>(ppu) - lineLeft - o.formOffsetX;
            const long sx = static_cast<long>(std::floor(unitX / o.formScale));
            if (sx < 0 || sx >= scan.width) continue;
            const uint8_t *src = &scan.pixels[(static_cast<size_t>(sy) * scan.width + sx) * 3];
            std::copy(src, src + 3, &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3]);
        }
    }
}

// Repeats 6 units of line and 4 of gap from the left edge: at 2 pixels per unit, columns 0 to 11
// are drawn and 12 to 19 skipped. The line is half a unit thick, but at least one pixel.
void DrawCutLine(CCanvas &canvas, int y, int width, int ppu) {
    const int dash = 6 * ppu;
    const int gap = 4 * ppu;
    for (int x = 0; x < width; ++x) {
        if (x % (dash + gap) >= dash) continue;
        for (int t = 0; t < std::max(1, ppu / 2); ++t) canvas.Set(x, y + t, kCutColour);
    }
}

}  // namespace

// Stacks the forms downwards with y as the running edge, and widens right to the furthest glyph or
// scan edge. An uncut form is followed directly by the next; a cut adds kFormGap. A first form 100
// units high and cut has its top at 8, its cut line at 108 + 8 = 116 and the next top at 124.
// Without forms the result is a blank strip 16 units high.
PaperLayout ComputePaperLayout(const Paper &paper, double scanRight) {
    PaperLayout layout;
    int right = std::max(kMinimumLineUnits, static_cast<int>(std::ceil(scanRight)));
    int y = kTopMargin;
    for (const Form &form : paper.forms) {
        int height = form.length;
        for (const PrintedRow &row : form.rows) {
            // A row may hang below the paper fed: row.y 90 in a form of length 100 makes the
            // height 90 + 24 = 114.
            height = std::max(height, row.y + kCellHeight);
            for (const PrintedGlyph &g : row.glyphs) right = std::max(right, g.x + g.width);
        }
        layout.formTop.push_back(y);
        layout.formHeight.push_back(height);
        y += height;
        // An uncut form gets an entry too, so that the three vectors can be indexed by form.
        layout.cutLine.push_back(form.cut ? y + kFormGap / 2 : -1);
        if (form.cut) y += kFormGap;
    }
    layout.width = kPaperMargin + right + kPaperMargin;
    layout.height = y + kTopMargin;
    return layout;
}

std::string FindCjkFont(const std::string &requested) {
    // A requested font that cannot be read yields an empty string and no fallback, so that the
    // caller can name the bad file.
    if (!requested.empty()) return Readable(requested) ? requested : std::string();
    for (const char *candidate : kFontCandidates) {
        if (Readable(candidate)) return candidate;
    }
    return std::string();
}

bool RenderPaperImage(const Paper &paper, const PngOptions &options, RgbImage &image, std::string &error) {
    const int ppu = options.pixelsPerUnit;
    if (ppu < 1 || ppu > 16) {
        error = "the scale must be 1 to 16 pixels per unit";
        return false;
    }
    // Written as !(x > 0) so that NaN fails too. ParseFormOffset lets inf and nan through, and
    // DrawScan converts values derived from these options to integers.
    if (!(options.formScale > 0) || !std::isfinite(options.formScale) || !std::isfinite(options.formOffsetX) ||
        !std::isfinite(options.formOffsetY)) {
        error = "the form scale must be a positive number";
        return false;
    }
    RgbImage scan;
    double scanRight = 0;
    if (!options.formImage.empty()) {
        if (!ReadPng(options.formImage, scan, error)) return false;
        scanRight = options.formOffsetX + scan.width * options.formScale;
        // Bounds the value before ComputePaperLayout converts it to int.
        if (scanRight > 1e6) {
            error = "the form image at this scale and offset is too large to draw";
            return false;
        }
    }
    const std::string font = FindCjkFont(options.fontPath);
    if (font.empty()) {
        error = options.fontPath.empty() ? "no CJK font found; install fonts-wqy-zenhei or give --font FILE"
                                         : "cannot read the font " + options.fontPath;
        return false;
    }
    CGlyphSource glyphs;
    if (!glyphs.Open(font, ppu, error)) return false;

    const PaperLayout layout = ComputePaperLayout(paper, scanRight);
    // The cast on the first factor makes the whole product 64-bit. At the minimum width of 460
    // units and 2 pixels per unit a row has 920 pixels, so kMaxPixels allows a height of 36472
    // units.
    const uint64_t pixels = static_cast<uint64_t>(layout.width) * ppu * layout.height * ppu;
    if (pixels > kMaxPixels) {
        error = "the paper is too long to draw (" + std::to_string(layout.height) + " motion units)";
        return false;
    }
    image.width = layout.width * ppu;
    image.height = layout.height * ppu;
    image.pixels.assign(static_cast<size_t>(pixels) * 3, 255);
    CCanvas canvas(image);

    for (size_t f = 0; f < paper.forms.size(); ++f) {
        const Form &form = paper.forms[f];
        const int top = layout.formTop[f];
        if (!scan.pixels.empty()) DrawScan(image, scan, options, top, layout.formHeight[f], layout.lineLeft);
        for (const PrintedRow &row : form.rows) {
            for (const PrintedGlyph &g : row.glyphs) {
                const Rect cell{(layout.lineLeft + g.x) * ppu, (top + row.y) * ppu,
                                (layout.lineLeft + g.x + g.width) * ppu, (top + row.y + kCellHeight) * ppu};
                // Comes before the test for a space, so that underlined spaces get their line too.
                // The line is one unit thick and starts 22 units below the row's y, two above the
                // cell's bottom.
                if (g.underline) {
                    // The line runs under the character's spacing too, unbroken along the row.
                    const Rect box{(layout.lineLeft + g.boxX) * ppu, cell.y0, (layout.lineLeft + g.boxX + g.boxWidth) * ppu, cell.y1};
                    for (int x = box.x0; x < box.x1; ++x) {
                        for (int t = 0; t < ppu; ++t) canvas.Blend(x, box.y1 - 2 * ppu + t, kInk, 255, box);
                    }
                }
                if (g.gbk == " ") continue;
                const GlyphBitmap &glyph = glyphs.Get(GbkCharToCodePoint(g.gbk));
                if (!glyph.present) {
                    DrawMissingBox(canvas, cell, ppu);
                    continue;
                }
                const int baseline = (top + row.y + kBaseline) * ppu;
                DrawGlyph(canvas, glyph, cell, baseline, 0);
                // Emphasis is a second strike half a unit to the right, as the printer does it.
                if (g.bold) DrawGlyph(canvas, glyph, cell, baseline, std::max(1, ppu / 2));
            }
        }
        if (layout.cutLine[f] >= 0) DrawCutLine(canvas, layout.cutLine[f] * ppu, image.width, ppu);
    }
    return true;
}

// Uses libpng's simplified interface: the begin call fills in width and height, the format is
// chosen here, and the finish call decodes into the buffer.
bool ReadPng(const std::string &path, RgbImage &image, std::string &error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = "cannot read the image " + path + ": " + png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    // Checked on the size the file declares, before memory is taken for its pixels.
    if (static_cast<uint64_t>(png.width) * png.height > kMaxPixels) {
        // Between begin and finish png holds libpng's own memory, so leaving here has to free it.
        png_image_free(&png);
        error = "the image " + path + " is too large";
        return false;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    png_color white{255, 255, 255};
    // A row stride of 0 means tightly packed rows, the layout RgbImage uses.
    if (!png_image_finish_read(&png, &white, image.pixels.data(), 0, nullptr)) {
        error = "cannot read the image " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

// image.pixels must hold width * height * 3 bytes: libpng goes by the size set in png and does not
// see the vector's length.
bool WritePng(const std::string &path, const RgbImage &image, std::string &error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
        error = "cannot write the image " + path + ": " + png.message;
        return false;
    }
    return true;
}

}  // namespace invoiceprint
