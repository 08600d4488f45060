#include "template/TemplateLoader.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "common/GbkLiterals.h"
#include "template/TemplateReader.h"
#include "template/TemplateSchema.h"

namespace invoiceprint {
namespace {

// Text settings are read into 201 bytes: a value of up to 200 bytes is stored, a longer one
// leaves the default.
constexpr int kTextValueSize = static_cast<int>(kTemplateTextLimit) + 1;
constexpr int kColumnOrderSize = static_cast<int>(sizeof(DetailArea::columnOrder));
constexpr char kDefaultColumnOrder[] = "1234";
constexpr std::string_view kBlockEnd = kTemplateBlockEnd;
// The marker stands on a line of its own: the next block starts after its CR LF.
constexpr size_t kMarkerAndLineEnd = 6 + 2;

// Lookups of one section with the widths of the fields they fill: unsigned fields keep the low
// bits of the number read.
class SectionReader {
public:
    SectionReader(const TemplateLines &lines, const char *section) : lines_(lines), section_(section) {}

    int32_t Int(const char *key) const { return GetKeyInt(lines_, section_, key, 0); }
    uint16_t U16(const char *key) const { return static_cast<uint16_t>(Int(key)); }
    uint8_t U8(const char *key) const { return static_cast<uint8_t>(Int(key)); }
    void Text(const char *key, char *destination) const { Text(key, "", destination, kTextValueSize); }
    void Text(const char *key, const char *defaultText, char *destination, int size) const {
        GetKeyText(lines_, section_, key, defaultText, destination, size);
    }

private:
    const TemplateLines &lines_;
    const char *section_;
};

void ReadElement(const TemplateLines &lines, const char *section, bool withEnglishCaption,
                 TemplateElement *element) {
    SectionReader in(lines, section);
    element->col = in.U16(gbk::kTplCol);
    element->row = in.U16(gbk::kTplRow);
    element->lines = in.Int(gbk::kTplLines);
    element->width = in.U16(gbk::kTplWidth);
    in.Text(gbk::kTplCaption, element->caption);
    if (withEnglishCaption) in.Text(gbk::kTplEnglishCaption, element->englishCaption);
}

void ReadDetailArea(const TemplateLines &lines, DetailArea *details) {
    SectionReader in(lines, gbk::kSecDetails);
    details->col = in.U16(gbk::kTplCol);
    details->row = in.U16(gbk::kTplRow);
    details->maxLines = in.Int(gbk::kTplMaxLines);
    in.Text(gbk::kTplCaption, details->caption);
    in.Text(gbk::kTplColumnOrder, kDefaultColumnOrder, details->columnOrder, kColumnOrderSize);
    details->nameWidth = in.U16(gbk::kTplNameWidth);
    details->quantityWidth = in.U16(gbk::kTplQuantityWidth);
    details->unitPriceWidth = in.U16(gbk::kTplUnitPriceWidth);
    details->amountWidth = in.U16(gbk::kTplAmountWidth);
    details->nameMode = in.U8(gbk::kTplNameMode);
    details->quantityAlign = in.U8(gbk::kTplQuantityAlign);
    details->unitPriceAlign = in.U8(gbk::kTplUnitPriceAlign);
    details->amountAlign = in.U8(gbk::kTplAmountAlign);
}

// Entry N is "第N条 = row,bytes". An empty value, one without a comma or one that starts with
// it leaves the entry all zero, which the page driver skips.
void ReadCommand(const TemplateLines &lines, int number, TemplateCommand *command) {
    std::array<char, kTextValueSize> value{};
    GetKeyText(lines, gbk::kSecCommands, CommandEntryKey(number), "", value.data(), kTextValueSize);
    const char *comma = std::strchr(value.data(), ',');
    if (comma == nullptr || comma == value.data()) return;
    command->row = ParseDecimal(value.data());
    std::snprintf(command->bytesText, sizeof command->bytesText, "%s", comma + 1);
}

void ReadInvoiceBlock(const TemplateLines &lines, InvoiceTemplate *invoice) {
    *invoice = InvoiceTemplate{};
    SectionReader in(lines, gbk::kSecInvoiceProps);
    in.Text(gbk::kTplTitle, invoice->title);
    invoice->invoiceType = in.U8(gbk::kTplInvoiceType);
    invoice->printCaptions = in.U8(gbk::kTplPrintCaptions);
    invoice->printDirectionMode = in.U8(gbk::kTplPrintDirection);
    invoice->blackMarkMode = in.U8(gbk::kTplBlackMarkMode);
    invoice->headMarkOffsetLow = in.Int(gbk::kTplHeadMarkOffsetLow);
    invoice->headMarkOffsetHigh = in.Int(gbk::kTplHeadMarkOffsetHigh);
    invoice->tearMarkOffsetLow = in.Int(gbk::kTplTearMarkOffsetLow);
    invoice->tearMarkOffsetHigh = in.Int(gbk::kTplTearMarkOffsetHigh);
    invoice->feedToTearOffset = in.Int(gbk::kTplFeedToTearOffset);
    invoice->feedBeforeTear = in.Int(gbk::kTplFeedBeforeTear);
    invoice->lineWidth = in.Int(gbk::kTplLineWidth);
    invoice->hanziLeftSpacing = in.Int(gbk::kTplHanziLeftSpacing);
    invoice->hanziRightSpacing = in.Int(gbk::kTplHanziRightSpacing);
    invoice->lineSpacing = in.Int(gbk::kTplLineSpacing);
    invoice->startFeedLines = in.Int(gbk::kTplStartFeedLines);
    invoice->endFeedLines = in.Int(gbk::kTplEndFeedLines);
    invoice->copyCount = in.Int(gbk::kTplCopyCount);
    invoice->printPartTitles = in.U8(gbk::kTplPrintPartTitles);
    invoice->stubPrintsFiscalCode = in.U8(gbk::kTplStubPrintsFiscalCode);
    invoice->printIssueTime = in.U8(gbk::kTplPrintIssueTime);
    invoice->blankLinesAfterDetails = in.Int(gbk::kTplBlankLinesAfterDetails);
    for (int i = 0; i < kInvoiceElementCount; ++i) {
        ReadElement(lines, kInvoiceElementSections[static_cast<size_t>(i)], true, &invoice->elements[i]);
    }
    ReadDetailArea(lines, &invoice->details);
    for (int n = 1; n <= kTemplateCommandCount; ++n) ReadCommand(lines, n, &invoice->commands[n - 1]);
}

void ReadSummaryBlock(const TemplateLines &lines, SummaryTemplate *summary) {
    *summary = SummaryTemplate{};
    SectionReader in(lines, gbk::kSecSummary);
    in.Text(gbk::kTplTitle, summary->title);
    summary->printCaptions = in.U8(gbk::kTplPrintCaptions);
    summary->startFeedLines = in.Int(gbk::kTplStartFeedLines) & 0xFF;
    summary->endFeedLines = in.Int(gbk::kTplEndFeedLines) & 0xFF;
    for (int i = 0; i < kSummaryElementCount; ++i) {
        ReadElement(lines, kSummaryElementSections[static_cast<size_t>(i)], false, &summary->elements[i]);
    }
}

// Block 0 replaces target->invoice, 1 target->summaryLayout1, 2 target->summaryLayout2.
void ReadBlock(const TemplateLines &lines, int number, PrintTemplate *target) {
    if (number == 0) {
        ReadInvoiceBlock(lines, &target->invoice);
        return;
    }
    SummaryTemplate summary;
    ReadSummaryBlock(lines, &summary);
    (number == 1 ? target->summaryLayout1 : target->summaryLayout2) = summary;
}

// Reads the blocks into a scratch configuration as the reader hands them over, so that a
// failure at any step leaves the configuration in force untouched: a half-replaced one would
// print with settings that belong to no file.
//
// Whatever it is told it tells the observer first, so that a checker sees the very reading that
// filled the template, in one pass.
class TemplateFiller : public TemplateReadHandler {
public:
    // Every field of the scratch is read or set below.
    explicit TemplateFiller(TemplateReadHandler *observer)
        : scratch_(std::make_unique<PrintTemplate>()), observer_(observer != nullptr ? observer : &ignored_) {}

    void OnLineEnd(int line, TemplateLineEnd end) override { observer_->OnLineEnd(line, end); }
    void OnMissingMarker(int block) override {
        observer_->OnMissingMarker(block);
        failed_ = true;
    }
    void OnBlock(const TemplateBlockSpan &block) override {
        observer_->OnBlock(block);
        if (block.empty) failed_ = true;
    }
    void OnLine(const TemplateLine &line) override { observer_->OnLine(line); }
    void OnSection(int line, std::string_view name) override { observer_->OnSection(line, name); }
    void OnKey(int line, std::string_view keyPart, std::string_view value) override {
        observer_->OnKey(line, keyPart, value);
    }
    void OnTextAfterBlocks(int line) override { observer_->OnTextAfterBlocks(line); }
    void OnBlockLines(const TemplateBlockSpan &block, const TemplateLines &lines) override {
        observer_->OnBlockLines(block, lines);
        if (failed_) return;
        ReadBlock(lines, block.number, scratch_.get());
        if (block.number == 0) {
            scratch_->detailStartRow = scratch_->invoice.details.row;
            const int32_t maxLines = scratch_->invoice.details.maxLines;
            if (maxLines < kMinDetailLines || maxLines > kMaxDetailLines) failed_ = true;
        }
        ++read_;
    }

    // The filled template, or null when a block was missing, empty or unprepared or maxLines is
    // out of range.
    std::unique_ptr<PrintTemplate> Take() {
        if (failed_ || read_ != 3) return nullptr;
        scratch_->loaded = 1;
        return std::move(scratch_);
    }

private:
    std::unique_ptr<PrintTemplate> scratch_;
    TemplateReadHandler ignored_;
    TemplateReadHandler *observer_;
    bool failed_ = false;
    int read_ = 0;
};

// The line a byte of the normalised text stands on: every line end there is a CR LF.
class LineCounter {
public:
    explicit LineCounter(std::string_view text) : text_(text) {}
    int LineAt(size_t offset) {
        for (; at_ < offset && at_ < text_.size(); ++at_) {
            if (text_[at_] == '\n') ++line_;
        }
        return line_;
    }

private:
    std::string_view text_;
    size_t at_ = 0;
    int line_ = 1;
};

bool IsBlankText(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

int ParseTemplateBlock(char *block, int length, int blockNumber, PrintTemplate *target) {
    TemplateLines lines;
    if (PrepareTemplateBlock(block, length, &lines) < 0) return -1;
    if (blockNumber < 0 || blockNumber > 2) return -1;
    ReadBlock(lines, blockNumber, target);
    return 0;
}

void ReadTemplateText(const char *text, int length, TemplateReadHandler *handler) {
    if (text == nullptr || length < 0) length = 0;
    std::vector<char> normalized;
    const int normalizedLength = NormalizeLineEnds(text, length, &normalized, handler);
    const std::string_view all(normalized.data(), static_cast<size_t>(normalizedLength));
    LineCounter lines(all);
    size_t start = 0;
    for (int number = 0; number < 3; ++number) {
        const size_t marker = start < all.size() ? all.find(kBlockEnd, start) : std::string_view::npos;
        if (marker == std::string_view::npos) handler->OnMissingMarker(number);
        if (start >= all.size()) return;

        TemplateBlockSpan span;
        span.number = number;
        span.firstLine = lines.LineAt(start);
        const size_t end = marker == std::string_view::npos ? all.size() : marker;
        if (marker != std::string_view::npos) {
            span.markerLine = lines.LineAt(marker);
            const size_t before = all.rfind('\n', marker);
            const size_t lineStart = before == std::string_view::npos ? 0 : before + 1;
            span.markerInLine = !IsBlankText(all.substr(lineStart, marker - lineStart));
        }
        span.empty = end == start;
        handler->OnBlock(span);

        // Each block gets its own copy with a spare zero byte, which the reader's in-place
        // cleaning relies on.
        if (!span.empty) {
            std::vector<char> copy(end - start + 1, '\0');
            std::memcpy(copy.data(), all.data() + start, end - start);
            TemplateLines prepared;
            if (PrepareTemplateBlock(copy.data(), static_cast<int>(end - start), &prepared) == 0) {
                ReadTemplateLines(prepared, span.firstLine, handler);
                handler->OnBlockLines(span, prepared);
            }
        }
        if (marker == std::string_view::npos) return;
        start = marker + kMarkerAndLineEnd;
    }

    // Whatever follows the third block is never read, but a person may have meant it to be. The
    // rest of the marker's own line is not looked at.
    size_t at = start;
    if (at > 0 && at < all.size() && all[at - 1] != '\n') {
        const size_t next = all.find("\r\n", at);
        at = next == std::string_view::npos ? all.size() : next + 2;
    }
    while (at < all.size()) {
        size_t lineEnd = all.find("\r\n", at);
        if (lineEnd == std::string_view::npos) lineEnd = all.size();
        std::string_view line = all.substr(at, lineEnd - at);
        line = line.substr(0, line.find(';'));
        if (!IsBlankText(line)) {
            handler->OnTextAfterBlocks(lines.LineAt(at));
            return;
        }
        at = lineEnd + 2;
    }
}

int LoadTemplateText(const char *text, int length, PrintTemplate *target, TemplateReadHandler *observer) {
    TemplateFiller filler(observer);
    ReadTemplateText(text, length, &filler);
    std::unique_ptr<PrintTemplate> filled = filler.Take();
    if (!filled) return -1;
    *target = *filled;
    return 0;
}

int LoadTemplateText(const char *text, int length) { return LoadTemplateText(text, length, &TheTemplate()); }

}  // namespace invoiceprint
