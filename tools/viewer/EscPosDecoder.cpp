#include "EscPosDecoder.h"

#include "common/GbkBytes.h"

#include <algorithm>
#include <cstdio>
#include <utility>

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

// The decoder's state between two pieces of the stream: the bytes not yet decoded (a command
// that is not complete yet, and what follows it in the piece being decoded), and a run of stray
// bytes that the next ones may still join.
class CDecoder {
public:
    explicit CDecoder(CEscPosStreamDecoder::Sink sink) : sink_(std::move(sink)) {}

    void Feed(const char *data, size_t size) {
        data_.append(data, size);
        while (pos_ < data_.size() && Step()) {
        }
        // What is left is a command waiting for its last bytes: at most a few bytes (the
        // parameters of a GS ( F that says it has 65535 at most).
        base_ += pos_;
        data_.erase(0, pos_);
        pos_ = 0;
    }

    void Finish() {
        final_ = true;
        while (pos_ < data_.size()) Step();
        base_ += pos_;
        data_.clear();
        pos_ = 0;
        FlushHeld();
    }

private:
    unsigned char At(size_t i) const { return static_cast<unsigned char>(data_[i]); }
    size_t Left() const { return data_.size() - pos_; }
    // Whether a command of length bytes must wait for more of the stream.
    bool Waits(size_t length) const { return Left() < length && !final_; }

    void FlushHeld() {
        if (!held_) return;
        held_ = false;
        sink_(heldEvent_);
        heldEvent_ = EscPosEvent();
    }

    EscPosEvent Make(EscPosKind kind, size_t length) {
        EscPosEvent event;
        event.kind = kind;
        event.offset = base_ + pos_;
        event.bytes = data_.substr(pos_, length);
        pos_ += length;
        return event;
    }

    void Send(const EscPosEvent &event) {
        FlushHeld();
        sink_(event);
    }

    void Emit(EscPosKind kind, size_t length) { Send(Make(kind, length)); }

    // Stray bytes that follow one another are one report, not one per byte (up to
    // kMaxEventBytes of them).
    void EmitUnknown(size_t length, const std::string &reason) {
        if (held_ && heldEvent_.offset + heldEvent_.bytes.size() == base_ + pos_ && heldEvent_.text == reason &&
            heldEvent_.bytes.size() + length <= kMaxEventBytes) {
            heldEvent_.bytes.append(data_, pos_, length);
            pos_ += length;
            return;
        }
        FlushHeld();
        heldEvent_ = Make(EscPosKind::Unknown, length);
        heldEvent_.text = reason;
        held_ = true;
    }

    // A command of fixed length whose arguments follow at once; a stream that ends inside it is
    // reported rather than guessed at. false when it must wait for more of the stream.
    bool Command(EscPosKind kind, size_t length, const char *name) {
        if (Waits(length)) return false;
        if (Left() < length) {
            EmitUnknown(Left(), std::string(name) + " is cut off by the end of the data");
            return true;
        }
        EscPosEvent event = Make(kind, length);
        const std::string &b = event.bytes;
        if (length > 2) event.a = static_cast<unsigned char>(b[2]);
        if (length > 3) event.b = static_cast<unsigned char>(b[3]);
        Send(event);
        return true;
    }

    // Decodes the next event; false when it needs more of the stream than has come (never after
    // Finish).
    bool Step() {
        const unsigned char c = At(pos_);
        if (IsSingleByteText(c) || IsGbkLeadByte(c)) return Text();
        if (c == kLf) {
            Emit(EscPosKind::LineFeed, 1);
        } else if (c == kCr) {
            Emit(EscPosKind::CarriageReturn, 1);
        } else if (c == kEsc) {
            return Escape();
        } else if (c == kFs) {
            return FileSeparator();
        } else if (c == kGs) {
            return GroupSeparator();
        } else if (c == kDle) {
            return DataLinkEscape();
        } else {
            EmitUnknown(1, "not text and not a command");
        }
        return true;
    }

    bool Text() {
        const size_t start = pos_;
        size_t end = pos_;
        while (end < data_.size()) {
            const unsigned char c = At(end);
            if (IsSingleByteText(c) && end - start + 1 <= kMaxEventBytes) {
                end += 1;
            } else if (IsGbkLeadByte(c) && end + 1 < data_.size() && IsGbkTrailByte(At(end + 1)) &&
                       end - start + 2 <= kMaxEventBytes) {
                end += 2;
            } else {
                break;
            }
        }
        // A run that reaches the end of what has come (or stops at a lead byte whose second byte
        // has not come) may go on in the next piece: it waits, so that the events do not depend
        // on how the stream was divided.
        const bool ranOut = !final_ && (end == data_.size() || (end + 1 == data_.size() && IsGbkLeadByte(At(end))));
        if (ranOut && end - start < kMaxEventBytes) return false;
        if (end == start) {
            EmitUnknown(1, "a GBK lead byte without its second byte");
            return true;
        }
        Emit(EscPosKind::Text, end - start);
        return true;
    }

    bool Escape() {
        if (Waits(2)) return false;
        const int c = Left() >= 2 ? At(pos_ + 1) : -1;
        switch (c) {
        case '@': return Command(EscPosKind::Initialize, 2, "ESC @");
        case '!': return Command(EscPosKind::SelectPrintMode, 3, "ESC !");
        case '3': return Command(EscPosKind::SetLineSpacing, 3, "ESC 3");
        case 'J': return Command(EscPosKind::FeedDots, 3, "ESC J");
        case 'K': return Command(EscPosKind::ReverseFeedDots, 3, "ESC K");
        case 'd': return Command(EscPosKind::FeedLines, 3, "ESC d");
        case 'e': return Command(EscPosKind::ReverseFeedLines, 3, "ESC e");
        case 'E': return Command(EscPosKind::Emphasis, 3, "ESC E");
        case '-': return Command(EscPosKind::Underline, 3, "ESC -");
        case 'N': return Command(EscPosKind::ExtendedSetting, 4, "ESC N");
        default: return UnknownAfterPrefix("ESC");
        }
    }

    // A command prefix followed by a byte that makes no command known here, or by nothing.
    bool UnknownAfterPrefix(const std::string &prefix) {
        if (Left() < 2) {
            EmitUnknown(1, prefix + " at the end of the data");
            return true;
        }
        EmitUnknown(2, prefix + " " + ByteName(At(pos_ + 1)) + " is not a command this viewer knows");
        return true;
    }

    bool FileSeparator() {
        if (Waits(2)) return false;
        if (Left() >= 2 && At(pos_ + 1) == 'S') return Command(EscPosKind::HanziSpacing, 4, "FS S");
        return UnknownAfterPrefix("FS");
    }

    bool GroupSeparator() {
        if (Waits(2)) return false;
        const int c = Left() >= 2 ? At(pos_ + 1) : -1;
        if (c == 'V') return Cut();
        if (c == 'r') return Command(EscPosKind::TransmitStatus, 3, "GS r");
        if (c == '(') {
            if (Waits(3)) return false;
            if (Left() >= 3 && At(pos_ + 2) == 'F') return MarkPosition();
        }
        return UnknownAfterPrefix("GS");
    }

    // GS V m cuts where the paper stands (m 0, 1, 48, 49); GS V m n with m 65 or 66 first feeds
    // to the cutting position plus n units.
    bool Cut() {
        if (Waits(3)) return false;
        if (Left() < 3) {
            EmitUnknown(Left(), "GS V is cut off by the end of the data");
            return true;
        }
        const unsigned char m = At(pos_ + 2);
        if (m == 0 || m == 1 || m == 48 || m == 49) return Command(EscPosKind::Cut, 3, "GS V");
        if (m == 65 || m == 66) return Command(EscPosKind::Cut, 4, "GS V");
        EmitUnknown(3, "GS V with the unknown cut mode " + ByteName(m));
        return true;
    }

    // GS ( F pL pH a m nL nH: the parameter count pL + 256 pH is always 4 for this command; any
    // other count is skipped whole so its parameters are not mistaken for text.
    bool MarkPosition() {
        if (Waits(5)) return false;
        if (Left() < 5) {
            EmitUnknown(Left(), "GS ( F is cut off by the end of the data");
            return true;
        }
        const size_t count = At(pos_ + 3) + 256u * At(pos_ + 4);
        if (count != 4) {
            if (Waits(count + 5)) return false;
            const size_t length = count + 5 <= Left() ? count + 5 : Left();
            EmitUnknown(length, "GS ( F with a parameter count other than 4");
            return true;
        }
        if (Waits(9)) return false;
        if (Left() < 9) {
            EmitUnknown(Left(), "GS ( F is cut off by the end of the data");
            return true;
        }
        EscPosEvent event = Make(EscPosKind::MarkPosition, 9);
        const std::string &b = event.bytes;
        event.a = static_cast<unsigned char>(b[5]);
        event.b = static_cast<unsigned char>(b[6]);
        event.c = static_cast<unsigned char>(b[7]) + 256 * static_cast<unsigned char>(b[8]);
        Send(event);
        return true;
    }

    bool DataLinkEscape() {
        if (Waits(2)) return false;
        if (Left() >= 2 && (At(pos_ + 1) == 0x04 || At(pos_ + 1) == 0x05)) {
            return Command(EscPosKind::StatusRequest, 3, "DLE EOT/ENQ");
        }
        return UnknownAfterPrefix("DLE");
    }

    CEscPosStreamDecoder::Sink sink_;
    std::string data_;     // the bytes not yet decoded, from stream offset base_
    size_t base_ = 0;
    size_t pos_ = 0;       // the next byte to decode, in data_
    bool final_ = false;   // the stream has ended: nothing more will come
    bool held_ = false;    // heldEvent_ is a run of stray bytes the next ones may join
    EscPosEvent heldEvent_;
};

// Feeds a whole string in pieces, so that decoding it copies no more than a piece of it.
constexpr size_t kPiece = 64 * 1024;

}  // namespace

class CEscPosStreamDecoder::CImpl : public CDecoder {
public:
    using CDecoder::CDecoder;
};

CEscPosStreamDecoder::CEscPosStreamDecoder(Sink sink) : impl_(new CImpl(std::move(sink))) {}
CEscPosStreamDecoder::~CEscPosStreamDecoder() = default;
void CEscPosStreamDecoder::Feed(const char *data, size_t size) { impl_->Feed(data, size); }
void CEscPosStreamDecoder::Finish() { impl_->Finish(); }

std::vector<EscPosEvent> DecodeEscPos(const std::string &data) {
    std::vector<EscPosEvent> events;
    DecodeEscPos(data, [&events](const EscPosEvent &event) { events.push_back(event); });
    return events;
}

void DecodeEscPos(const std::string &data, const std::function<void(const EscPosEvent &)> &sink) {
    CEscPosStreamDecoder decoder(sink);
    for (size_t at = 0; at < data.size(); at += kPiece) decoder.Feed(data.data() + at, std::min(kPiece, data.size() - at));
    decoder.Finish();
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
    case EscPosKind::TransmitStatus: words = "GS r " + a + ": a status request answered in sequence (no effect on the paper)"; break;
    default: return std::string();
    }
    return Hex(e.bytes) + "  " + words;
}

std::string DescribeUnknown(const EscPosEvent &event) {
    return "unknown byte(s) at offset " + std::to_string(event.offset) + ": " + Hex(event.bytes) +
           " (" + event.text + ")";
}

}  // namespace invoiceprint
