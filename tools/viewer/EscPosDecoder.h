// Decodes the byte stream a bill printer receives into events: runs of printable text, line
// ends, and the ESC/POS commands the library and its templates' command rows send. Bytes that are
// not understood become Unknown events carrying their offset, so they can be reported and are
// never printed as if they were text.
//
// The decoder is fed as the bytes come (CEscPosStreamDecoder) and keeps only a command not yet
// complete, so a capture of any size is decoded in bounded memory: a run of text or of stray
// bytes longer than kMaxEventBytes is handed on in pieces of at most that many bytes (a GBK pair
// is never split), which changes nothing on the paper.
#ifndef INVOICEPRINT_TOOLS_VIEWER_ESCPOSDECODER_H
#define INVOICEPRINT_TOOLS_VIEWER_ESCPOSDECODER_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace invoiceprint {

enum class EscPosKind {
    Text,              // printable bytes: 0x20..0x7E, and GBK pairs (lead 0x81..0xFE, trail
                       // 0x40..0x7E or 0x80..0xFE)
    LineFeed,          // LF
    CarriageReturn,    // CR
    Initialize,        // ESC @
    SelectPrintMode,   // ESC ! n                 a = n
    SetLineSpacing,    // ESC 3 n                 a = n motion units
    FeedDots,          // ESC J n                 a = n motion units
    ReverseFeedDots,   // ESC K n                 a = n motion units
    FeedLines,         // ESC d n                 a = n lines
    ReverseFeedLines,  // ESC e n                 a = n lines
    Emphasis,          // ESC E n                 a = n (bit 0: on)
    Underline,         // ESC - n                 a = n
    ExtendedSetting,   // ESC N m n               a = m, b = n
    HanziSpacing,      // FS S l r                a = left, b = right motion units
    MarkPosition,      // GS ( F 4 0 a m nL nH    a = a, b = m, c = nL + 256 * nH
    Cut,               // GS V m / GS V m n       a = m, b = n (0 for the forms without n)
    StatusRequest,     // DLE EOT n, DLE ENQ n    a = n; no effect on the paper (the real-time
                       //                         requests, answered at once: DLE EOT)
    TransmitStatus,    // GS r n                  a = n; no effect on the paper (answered when
                       //                         the printer reaches it in its input)
    Unknown,           // bytes not understood; text says what was wrong
};

struct EscPosEvent {
    EscPosKind kind = EscPosKind::Unknown;
    size_t offset = 0;   // of the event's first byte in the stream
    std::string bytes;   // the event's bytes as received (for Text: the GBK text)
    int a = 0;
    int b = 0;
    int c = 0;
    std::string text;    // Unknown only: a short English reason
};

// The most bytes one Text or Unknown event holds.
constexpr size_t kMaxEventBytes = 4096;

// The decoder fed piece by piece. Each event goes to the sink as soon as it is complete (a run
// of text or of stray bytes as soon as something else follows it, or it reaches kMaxEventBytes);
// Finish ends the stream, reporting a command it cuts off. The events, their bytes and their
// offsets are the same however the stream is divided among the calls to Feed.
class CEscPosStreamDecoder {
public:
    using Sink = std::function<void(const EscPosEvent &)>;
    explicit CEscPosStreamDecoder(Sink sink);
    ~CEscPosStreamDecoder();
    CEscPosStreamDecoder(const CEscPosStreamDecoder &) = delete;
    CEscPosStreamDecoder &operator=(const CEscPosStreamDecoder &) = delete;

    void Feed(const char *data, size_t size);
    void Finish();

private:
    class CImpl;
    std::unique_ptr<CImpl> impl_;
};

// Decodes all of data. Always succeeds; every byte lands in exactly one event, in order.
std::vector<EscPosEvent> DecodeEscPos(const std::string &data);

// The same, handing each event to sink as soon as it is complete instead of keeping them all:
// a long capture is decoded in memory of the size of its longest event.
void DecodeEscPos(const std::string &data, const std::function<void(const EscPosEvent &)> &sink);

// A command in words beside its bytes: "1B 64 03  ESC d 3: print and feed 3 lines". Empty for
// text and line ends.
std::string DescribeCommand(const EscPosEvent &event);

// A one-line account of an Unknown event: "unknown byte(s) at offset 12: 1B 7A (ESC z is not a
// command this printer knows)".
std::string DescribeUnknown(const EscPosEvent &event);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_VIEWER_ESCPOSDECODER_H
