#include "EscPosDecoder.h"

#include "common/GbkBytes.h"

#include <cstdio>

namespace invoiceprint {
namespace {

constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kDle = 0x10;
constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kFs = 0x1C;
constexpr unsigned char kGs = 0x1D;

bool IsSingleByteText(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

std::string Hex(const std::string &bytes) {
    std::string out;
    char digits[4];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", c);
        if (!out.empty()) out += ' ';
        out += digits;
    }
    return out;
}

std::string ByteName(unsigned char c) {
    if (c >= 0x21 && c <= 0x7E) return std::string(1, static_cast<char>(c));
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02X", c);
    return buffer;
}

class CDecoder {
public:
    explicit CDecoder(const std::string &data) : data_(data) {}

    std::vector<EscPosEvent> Run() {
        while (pos_ < data_.size()) Step();
        return std::move(events_);
    }

    // Hands the events on as they are finished; the last one is kept back while it may still
    // grow (a run of stray bytes).
    void Run(const std::function<void(const EscPosEvent &)> &sink) {
        while (pos_ < data_.size()) {
            Step();
            if (events_.size() > 64) {
                for (size_t i = 0; i + 1 < events_.size(); ++i) sink(events_[i]);
                events_.erase(events_.begin(), events_.end() - 1);
            }
        }
        for (const EscPosEvent &event : events_) sink(event);
        events_.clear();
    }

private:
    unsigned char At(size_t i) const { return static_cast<unsigned char>(data_[i]); }
    size_t Left() const { return data_.size() - pos_; }

    EscPosEvent &Emit(EscPosKind kind, size_t length) {
        EscPosEvent event;
        event.kind = kind;
        event.offset = pos_;
        event.bytes = data_.substr(pos_, length);
        events_.push_back(std::move(event));
        pos_ += length;
        return events_.back();
    }

    // Stray bytes that follow one another are one report, not one per byte.
    void EmitUnknown(size_t length, const std::string &reason) {
        if (!events_.empty()) {
            EscPosEvent &last = events_.back();
            if (last.kind == EscPosKind::Unknown && last.offset + last.bytes.size() == pos_ &&
                last.text == reason) {
                last.bytes += data_.substr(pos_, length);
                pos_ += length;
                return;
            }
        }
        Emit(EscPosKind::Unknown, length).text = reason;
    }

    // A command of fixed length whose arguments follow at once; a stream that ends inside it is
    // reported rather than guessed at.
    bool Command(EscPosKind kind, size_t length, const char *name) {
        if (Left() < length) {
            EmitUnknown(Left(), std::string(name) + " is cut off by the end of the data");
            return false;
        }
        EscPosEvent &event = Emit(kind, length);
        const std::string &b = event.bytes;
        if (length > 2) event.a = static_cast<unsigned char>(b[2]);
        if (length > 3) event.b = static_cast<unsigned char>(b[3]);
        return true;
    }

    void Step() {
        const unsigned char c = At(pos_);
        if (IsSingleByteText(c) || IsGbkLeadByte(c)) {
            Text();
        } else if (c == kLf) {
            Emit(EscPosKind::LineFeed, 1);
        } else if (c == kCr) {
            Emit(EscPosKind::CarriageReturn, 1);
        } else if (c == kEsc) {
            Escape();
        } else if (c == kFs) {
            FileSeparator();
        } else if (c == kGs) {
            GroupSeparator();
        } else if (c == kDle) {
            DataLinkEscape();
        } else {
            EmitUnknown(1, "not text and not a command");
        }
    }

    void Text() {
        const size_t start = pos_;
        size_t end = pos_;
        while (end < data_.size()) {
            const unsigned char c = At(end);
            if (IsSingleByteText(c)) {
                end += 1;
            } else if (IsGbkLeadByte(c) && end + 1 < data_.size() && IsGbkTrailByte(At(end + 1))) {
                end += 2;
            } else {
                break;
            }
        }
        if (end == start) {
            EmitUnknown(1, "a GBK lead byte without its second byte");
            return;
        }
        Emit(EscPosKind::Text, end - start);
    }

    void Escape() {
        const int c = Left() >= 2 ? At(pos_ + 1) : -1;
        switch (c) {
        case '@': Command(EscPosKind::Initialize, 2, "ESC @"); return;
        case '!': Command(EscPosKind::SelectPrintMode, 3, "ESC !"); return;
        case '3': Command(EscPosKind::SetLineSpacing, 3, "ESC 3"); return;
        case 'J': Command(EscPosKind::FeedDots, 3, "ESC J"); return;
        case 'K': Command(EscPosKind::ReverseFeedDots, 3, "ESC K"); return;
        case 'd': Command(EscPosKind::FeedLines, 3, "ESC d"); return;
        case 'e': Command(EscPosKind::ReverseFeedLines, 3, "ESC e"); return;
        case 'E': Command(EscPosKind::Emphasis, 3, "ESC E"); return;
        case '-': Command(EscPosKind::Underline, 3, "ESC -"); return;
        case 'N': Command(EscPosKind::ExtendedSetting, 4, "ESC N"); return;
        default: UnknownAfterPrefix("ESC"); return;
        }
    }

    // A command prefix followed by a byte that makes no command known here, or by nothing.
    void UnknownAfterPrefix(const std::string &prefix) {
        if (Left() < 2) {
            EmitUnknown(1, prefix + " at the end of the data");
            return;
        }
        EmitUnknown(2, prefix + " " + ByteName(At(pos_ + 1)) + " is not a command this viewer knows");
    }

    void FileSeparator() {
        if (Left() >= 2 && At(pos_ + 1) == 'S') {
            Command(EscPosKind::HanziSpacing, 4, "FS S");
        } else {
            UnknownAfterPrefix("FS");
        }
    }

    void GroupSeparator() {
        const int c = Left() >= 2 ? At(pos_ + 1) : -1;
        if (c == 'V') {
            Cut();
        } else if (c == '(' && Left() >= 3 && At(pos_ + 2) == 'F') {
            MarkPosition();
        } else {
            UnknownAfterPrefix("GS");
        }
    }

    // GS V m cuts where the paper stands (m 0, 1, 48, 49); GS V m n with m 65 or 66 first feeds
    // to the cutting position plus n units.
    void Cut() {
        if (Left() < 3) {
            EmitUnknown(Left(), "GS V is cut off by the end of the data");
            return;
        }
        const unsigned char m = At(pos_ + 2);
        if (m == 0 || m == 1 || m == 48 || m == 49) {
            Command(EscPosKind::Cut, 3, "GS V");
        } else if (m == 65 || m == 66) {
            Command(EscPosKind::Cut, 4, "GS V");
        } else {
            EmitUnknown(3, "GS V with the unknown cut mode " + ByteName(m));
        }
    }

    // GS ( F pL pH a m nL nH: the parameter count pL + 256 pH is always 4 for this command; any
    // other count is skipped whole so its parameters are not mistaken for text.
    void MarkPosition() {
        if (Left() < 5) {
            EmitUnknown(Left(), "GS ( F is cut off by the end of the data");
            return;
        }
        const size_t count = At(pos_ + 3) + 256u * At(pos_ + 4);
        if (count != 4) {
            const size_t length = count + 5 <= Left() ? count + 5 : Left();
            EmitUnknown(length, "GS ( F with a parameter count other than 4");
            return;
        }
        if (Left() < 9) {
            EmitUnknown(Left(), "GS ( F is cut off by the end of the data");
            return;
        }
        EscPosEvent &event = Emit(EscPosKind::MarkPosition, 9);
        const std::string &b = event.bytes;
        event.a = static_cast<unsigned char>(b[5]);
        event.b = static_cast<unsigned char>(b[6]);
        event.c = static_cast<unsigned char>(b[7]) + 256 * static_cast<unsigned char>(b[8]);
    }

    void DataLinkEscape() {
        if (Left() >= 2 && (At(pos_ + 1) == 0x04 || At(pos_ + 1) == 0x05)) {
            Command(EscPosKind::StatusRequest, 3, "DLE EOT/ENQ");
        } else {
            UnknownAfterPrefix("DLE");
        }
    }

    const std::string &data_;
    size_t pos_ = 0;
    std::vector<EscPosEvent> events_;
};

}  // namespace

std::vector<EscPosEvent> DecodeEscPos(const std::string &data) { return CDecoder(data).Run(); }

void DecodeEscPos(const std::string &data, const std::function<void(const EscPosEvent &)> &sink) {
    CDecoder(data).Run(sink);
}

std::string DescribeCommand(const EscPosEvent &e) {
    const std::string a = std::to_string(e.a), b = std::to_string(e.b);
    std::string words;
    switch (e.kind) {
    case EscPosKind::Initialize: words = "ESC @: initialise the printer (clears its buffer and settings)"; break;
    case EscPosKind::SelectPrintMode: words = "ESC ! " + a + ": select the print mode"; break;
    case EscPosKind::SetLineSpacing: words = "ESC 3 " + a + ": line spacing " + a + " motion units"; break;
    case EscPosKind::FeedDots: words = "ESC J " + a + ": print and feed " + a + " motion units"; break;
    case EscPosKind::ReverseFeedDots: words = "ESC K " + a + ": print and feed back " + a + " motion units"; break;
    case EscPosKind::FeedLines: words = "ESC d " + a + ": print and feed " + a + " lines"; break;
    case EscPosKind::ReverseFeedLines: words = "ESC e " + a + ": print and feed back " + a + " lines"; break;
    case EscPosKind::Emphasis: words = "ESC E " + a + ": bold " + ((e.a & 1) ? "on" : "off"); break;
    case EscPosKind::Underline: words = "ESC - " + a + ": underline"; break;
    case EscPosKind::ExtendedSetting: words = "ESC N " + a + " " + b + ": printer setting " + a + " = " + b; break;
    case EscPosKind::HanziSpacing: words = "FS S " + a + " " + b + ": Chinese character spacing left " + a + ", right " + b; break;
    case EscPosKind::MarkPosition:
        words = "GS ( F: " + std::string(e.a == 1 ? "print start" : e.a == 2 ? "cut position" : "mark position") +
                " after the black mark, " + std::to_string(e.c) + " motion units";
        break;
    case EscPosKind::Cut: words = "GS V " + a + (e.bytes.size() == 4 ? " " + b + ": feed " + b + " motion units and cut" : ": cut"); break;
    case EscPosKind::StatusRequest: words = "a status request (no effect on the paper)"; break;
    default: return std::string();
    }
    return Hex(e.bytes) + "  " + words;
}

std::string DescribeUnknown(const EscPosEvent &event) {
    return "unknown byte(s) at offset " + std::to_string(event.offset) + ": " + Hex(event.bytes) +
           " (" + event.text + ")";
}

}  // namespace invoiceprint
