#include "PaperModel.h"

#include <algorithm>
#include <utility>

namespace invoiceprint {
namespace {

class CPrinter {
public:
    explicit CPrinter(const PaperLimits &limits = PaperLimits{1, 1 << 30, static_cast<size_t>(-1), static_cast<size_t>(-1)})
        : limits_(limits) {
        paper_.firstForm = limits.firstForm;
    }

    Paper Run(const std::vector<EscPosEvent> &events) {
        for (const EscPosEvent &event : events) Apply(event);
        return Finish();
    }

    Paper Finish() {
        PrintLine(0);
        CloseForm(false, 0);
        return std::move(paper_);
    }

    void Apply(const EscPosEvent &e) {
        if (e.kind == EscPosKind::Unknown) {
            // The decoder says "end of the data" only of the bytes the stream ends with.
            if (e.text.find("end of the data") != std::string::npos) {
                paper_.cutOff = true;
            }
            if (paper_.unknown.size() < limits_.maxUnknown) {
                paper_.unknown.push_back(e);
            } else {
                ++paper_.unknownNotKept;
            }
            return;
        }
        ApplyCommand(e);
    }

private:
    // The number the form being printed gets when it is closed.
    int FormNumber() const { return paper_.formCount + 1; }
    bool Kept() const { return FormNumber() >= limits_.firstForm && FormNumber() <= limits_.lastForm; }

    int LineSpacing() const { return settings_.lineSpacing > 0 ? settings_.lineSpacing : kDefaultLineSpacing; }
    bool Bold() const { return emphasis_ || (settings_.printMode & 0x08) != 0; }
    bool Underlined() const { return underline_ != 0 || (settings_.printMode & 0x80) != 0; }

    void ApplyCommand(const EscPosEvent &e) {
        switch (e.kind) {
        case EscPosKind::Text: AddText(e.bytes, e.offset); break;
        case EscPosKind::LineFeed: PrintAndFeed(e.offset, LineSpacing()); break;
        case EscPosKind::CarriageReturn: break;
        case EscPosKind::Initialize:
            // ESC @ clears the print buffer: text sent before it never reaches the paper.
            if (!line_.empty()) Note("ESC @ at offset " + std::to_string(e.offset) + " discarded text not yet printed");
            line_.clear();
            x_ = column_ = 0;
            settings_.lineSpacing = 0;
            settings_.hanziLeft = settings_.hanziRight = 0;
            settings_.printMode = 0;
            emphasis_ = false;
            underline_ = false;
            break;
        case EscPosKind::SelectPrintMode:
            settings_.printMode = e.a;
            if ((e.a & 0x30) != 0) {
                Note("ESC ! at offset " + std::to_string(e.offset) + " selects double height or width, not drawn here");
            }
            break;
        case EscPosKind::SetLineSpacing: settings_.lineSpacing = e.a; break;
        case EscPosKind::FeedDots: PrintAndFeed(e.offset, e.a); break;
        case EscPosKind::ReverseFeedDots: PrintAndFeed(e.offset, -e.a); break;
        case EscPosKind::FeedLines: PrintAndFeed(e.offset, e.a * LineSpacing()); break;
        case EscPosKind::ReverseFeedLines: PrintAndFeed(e.offset, -e.a * LineSpacing()); break;
        case EscPosKind::Emphasis: emphasis_ = (e.a & 1) != 0; break;
        case EscPosKind::Underline: underline_ = e.a == 1 || e.a == 2 || e.a == '1' || e.a == '2'; break;
        case EscPosKind::ExtendedSetting: settings_.extended[e.a] = e.b; break;
        case EscPosKind::HanziSpacing:
            settings_.hanziLeft = e.a;
            settings_.hanziRight = e.b;
            break;
        case EscPosKind::MarkPosition:
            if (e.a == 1) {
                settings_.headMarkSet = true;
                settings_.headMarkDirection = e.b;
                settings_.headMarkAmount = e.c;
            } else if (e.a == 2) {
                settings_.tearMarkSet = true;
                settings_.tearMarkDirection = e.b;
                settings_.tearMarkAmount = e.c;
            } else {
                Note("GS ( F at offset " + std::to_string(e.offset) + " names neither the print start (1) nor the cut position (2)");
            }
            break;
        case EscPosKind::Cut:
            PrintAndFeed(e.offset, e.bytes.size() == 4 ? e.b : 0);
            CloseForm(true, e.bytes.size() == 4 ? e.b : 0);
            break;
        case EscPosKind::StatusRequest: break;
        case EscPosKind::TransmitStatus: break;
        case EscPosKind::Unknown: break;
        }
    }

    void AddText(const std::string &bytes, size_t offset) {
        // Text of forms not shown, or beyond what is kept, moves the line but is not stored. A
        // line longer than the limit (a capture without line feeds) is cut where the limit
        // falls, not after the text that reached it.
        if (!Kept()) {
            discarding_ = true;
            return;
        }
        for (size_t i = 0; i < bytes.size();) {
            if (glyphs_ >= limits_.maxGlyphs) {
                if (!paper_.glyphsNotKept) {
                    paper_.glyphsNotKept = true;
                    paper_.glyphsNotKeptFrom = offset + i;
                }
                discarding_ = true;
                return;
            }
            PrintedGlyph glyph;
            const bool pair = static_cast<unsigned char>(bytes[i]) >= 0x80;
            const size_t length = pair ? 2 : 1;
            glyph.gbk = bytes.substr(i, length);
            glyph.column = column_;
            glyph.bold = Bold();
            glyph.underline = Underlined();
            glyph.boxX = x_;
            if (pair) {
                glyph.x = x_ + settings_.hanziLeft;
                glyph.width = kDoubleByteWidth;
                x_ += settings_.hanziLeft + kDoubleByteWidth + settings_.hanziRight;
            } else {
                glyph.x = x_;
                glyph.width = kSingleByteWidth;
                x_ += kSingleByteWidth;
            }
            glyph.boxWidth = x_ - glyph.boxX;
            column_ += static_cast<int>(length);
            line_.push_back(std::move(glyph));
            ++glyphs_;
            i += length;
        }
    }

    // Prints the line buffer at the current position; an empty buffer prints nothing.
    void PrintLine(size_t offset) {
        if (line_.empty()) return;
        if (form_.rows.empty()) form_.settings = settings_;
        // The paper mostly moves down, so the new row usually goes last; searching from the top
        // every time would make a capture of many rows take quadratic time.
        auto row = !form_.rows.empty() && form_.rows.back().y < y_
                       ? form_.rows.end()
                       : std::find_if(form_.rows.begin(), form_.rows.end(), [this](const PrintedRow &r) { return r.y >= y_; });
        if (row == form_.rows.end() || row->y != y_) {
            PrintedRow fresh;
            fresh.y = y_;
            fresh.offset = offset;
            row = form_.rows.insert(row, std::move(fresh));
        }
        row->glyphs.insert(row->glyphs.end(), line_.begin(), line_.end());
        line_.clear();
        x_ = 0;
        column_ = 0;
    }

    void PrintAndFeed(size_t offset, int units) {
        PrintLine(offset);
        y_ += units;
        if (y_ < 0) {
            Note("a reverse feed at offset " + std::to_string(offset) + " reached past the top of the form");
            y_ = 0;
        }
        form_.length = std::max(form_.length, y_);
    }

    // A form with a note is a form even when it prints nothing, kept or not, so that a count of
    // the forms does not depend on which of them are kept.
    void Note(const std::string &text) {
        noted_ = true;
        if (Kept() && form_.notes.size() < 100) form_.notes.push_back(text);
    }

    void CloseForm(bool cut, int cutFeed) {
        form_.cut = cut;
        form_.cutFeed = cutFeed;
        if (form_.rows.empty()) form_.settings = settings_;
        const bool leadingTrim = paper_.formCount == 0 && form_.rows.empty() && !noted_ && !discarding_;
        const bool emptyTail = !cut && form_.rows.empty() && form_.length == 0 && paper_.formCount > 0 && !discarding_;
        if (!leadingTrim && !emptyTail) {
            if (Kept()) paper_.forms.push_back(std::move(form_));
            ++paper_.formCount;
            if (cut) ++paper_.cutCount;
        }
        discarding_ = false;
        noted_ = false;
        form_ = Form();
        y_ = 0;
    }

    PaperLimits limits_;
    size_t glyphs_ = 0;       // characters kept so far
    bool discarding_ = false; // text of this form was not kept
    bool noted_ = false;      // this form has a note
    Paper paper_;
    Form form_;
    FormSettings settings_;
    bool emphasis_ = false;
    bool underline_ = false;
    std::vector<PrintedGlyph> line_;
    int x_ = 0;
    int column_ = 0;
    int y_ = 0;
};

}  // namespace

Paper SimulatePaper(const std::vector<EscPosEvent> &events) { return CPrinter().Run(events); }

Paper SimulateCapture(const std::string &data, const PaperLimits &limits) {
    CPaperStream stream(limits);
    stream.Feed(data.data(), data.size());
    return stream.Finish();
}

class CPaperStream::CImpl {
public:
    CImpl(const PaperLimits &limits, Observer observer)
        : printer(limits), observer(std::move(observer)), decoder([this](const EscPosEvent &event) {
              if (this->observer) this->observer(event);
              printer.Apply(event);
          }) {}
    CPrinter printer;
    Observer observer;
    CEscPosStreamDecoder decoder;
    uint64_t bytes = 0;
};

CPaperStream::CPaperStream(const PaperLimits &limits, Observer observer)
    : impl_(new CImpl(limits, std::move(observer))) {}
CPaperStream::~CPaperStream() = default;

void CPaperStream::Feed(const char *data, size_t size) {
    // In pieces, so that a large buffer is not copied whole into the decoder.
    constexpr size_t kPiece = 64 * 1024;
    for (size_t at = 0; at < size; at += kPiece) impl_->decoder.Feed(data + at, std::min(kPiece, size - at));
    impl_->bytes += size;
}

uint64_t CPaperStream::bytes() const { return impl_->bytes; }

Paper CPaperStream::Finish() {
    impl_->decoder.Finish();
    return impl_->printer.Finish();
}

int FormColumns(const Form &form) {
    int columns = 0;
    for (const PrintedRow &row : form.rows) {
        for (const PrintedGlyph &g : row.glyphs) {
            columns = std::max(columns, g.column + static_cast<int>(g.gbk.size()));
        }
    }
    return columns;
}

}  // namespace invoiceprint
