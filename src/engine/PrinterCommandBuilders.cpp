// The byte builders of the printer commands, each writing into a bounded area and saying how
// much it wrote.
#include "engine/PrinterCommandBuilders.h"

#include <cstring>
#include <initializer_list>

namespace invoiceprint {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kGs = 0x1D;
constexpr uint8_t kFs = 0x1C;
constexpr uint8_t kLf = 0x0A;

// Keeps the low eight bits without a range check, so 300 goes out as 44 and -1 as 255. A caller
// that needs a limit applies it first, as ReverseFeedTearOffset does with its cap of 255.
uint8_t Low(int n) { return static_cast<uint8_t>(n); }

// The size is tested before the copy, so a command goes in whole or not at all and a refusal
// leaves no partial bytes for the printer. A command that fills the capacity exactly is accepted.
int Emit(uint8_t *out, size_t capacity, std::initializer_list<uint8_t> bytes) {
    if (bytes.size() > capacity) return -1;
    std::memcpy(out, bytes.begin(), bytes.size());
    return static_cast<int>(bytes.size());
}

int EmitLineFeeds(uint8_t *out, size_t capacity, int32_t count) {
    if (count <= 0) return 0;
    // Limiting comes before the capacity test: a count of 1000 needs 255 bytes, which is just what
    // kFeedCommandCapacity gives, and is not refused.
    if (count > kMaxFeedRun) count = kMaxFeedRun;
    if (static_cast<size_t>(count) > capacity) return -1;
    std::memset(out, kLf, static_cast<size_t>(count));
    return count;
}

}  // namespace

int BuildInitialize(uint8_t *out, size_t capacity) { return Emit(out, capacity, {kEsc, 0x40}); }

int BuildSelectPrintMode(uint8_t *out, size_t capacity, int n) {
    return Emit(out, capacity, {kEsc, 0x21, Low(n)});
}

int BuildSetLineSpacing(uint8_t *out, size_t capacity, int n) {
    return Emit(out, capacity, {kEsc, 0x33, Low(n)});
}

int BuildFeedDots(uint8_t *out, size_t capacity, int n) { return Emit(out, capacity, {kEsc, 0x4A, Low(n)}); }

int BuildReverseFeedDots(uint8_t *out, size_t capacity, int n) {
    return Emit(out, capacity, {kEsc, 0x4B, Low(n)});
}

int BuildFeedLines(uint8_t *out, size_t capacity, int n) { return Emit(out, capacity, {kEsc, 0x64, Low(n)}); }

int BuildReverseFeedLines(uint8_t *out, size_t capacity, int n) {
    return Emit(out, capacity, {kEsc, 0x65, Low(n)});
}

int BuildHanziSpacing(uint8_t *out, size_t capacity, int left, int right) {
    return Emit(out, capacity, {kFs, 0x53, Low(left), Low(right)});
}

int BuildMarkPosition(uint8_t *out, size_t capacity, int a, int m, int nL, int nH) {
    // Both checks look at the whole int, before Low narrows it, so 257 is refused instead of going
    // out as 1.
    if (a != 1 && a != 2) return -1;
    if (m != 0 && m != 1 && m != 48 && m != 49) return -1;
    // 0x04 0x00 is the length, low byte first, of the four bytes after it; it must change if
    // arguments are added. The command takes nine bytes, and two of them fill SendInitialization's
    // 36-byte area to the end (18 + 9 + 9).
    return Emit(out, capacity, {kGs, 0x28, 0x46, 0x04, 0x00, Low(a), Low(m), Low(nL), Low(nH)});
}

int BuildExtendedSetting8(uint8_t *out, size_t capacity) { return Emit(out, capacity, {kEsc, 0x4E, 0x08, 0x01}); }

int BuildExtendedSetting4(uint8_t *out, size_t capacity, int n) {
    return Emit(out, capacity, {kEsc, 0x4E, 0x04, Low(n)});
}

int BuildBlackMarkMode(uint8_t *out, size_t capacity, int n) {
    return Emit(out, capacity, {kEsc, 0x4E, 0x07, Low(n)});
}

int BuildPrintDirection(uint8_t *out, size_t capacity, int n) {
    return Emit(out, capacity, {kEsc, 0x4E, 0x06, Low(n)});
}

int BuildFeedAndCut(uint8_t *out, size_t capacity, const InvoiceTemplate &invoice) {
    // A result of 0 is not a failure here: SendFeed then sends nothing and reports only whether
    // the device is open.
    if (invoice.invoiceType != 0) return EmitLineFeeds(out, capacity, invoice.endFeedLines);
    return Emit(out, capacity, {kGs, 0x56, 0x42, Low(invoice.feedToTearOffset)});
}

int BuildFeedBeforeTear(uint8_t *out, size_t capacity, const InvoiceTemplate &invoice) {
    if (invoice.invoiceType != 0) return EmitLineFeeds(out, capacity, invoice.endFeedLines);
    return BuildFeedDots(out, capacity, invoice.feedBeforeTear);
}

}  // namespace invoiceprint
