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
constexpr std::string_view kBlockEnd = "+++end";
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
    std::array<char, 32> key{};
    std::snprintf(key.data(), key.size(), gbk::kTplCommandEntryFormat, number);
    std::array<char, kTextValueSize> value{};
    GetKeyText(lines, gbk::kSecCommands, key.data(), "", value.data(), kTextValueSize);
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

// Where one block stands in the (normalised) text.
struct BlockSpan {
    size_t start;
    size_t length;
};

// Finds the three blocks: all markers are found before any block is read. false when a marker
// is missing, a block is empty, or a marker is not followed by its line end and more text.
bool FindBlocks(std::string_view text, std::array<BlockSpan, 3> *blocks) {
    size_t start = 0;
    for (BlockSpan &block : *blocks) {
        if (start >= text.size()) return false;
        size_t marker = text.find(kBlockEnd, start);
        if (marker == std::string_view::npos || marker == start) return false;
        block = {start, marker - start};
        start = marker + kMarkerAndLineEnd;
    }
    return true;
}

}  // namespace

int ParseTemplateBlock(char *block, int length, int blockNumber, PrintTemplate *target) {
    TemplateLines lines;
    if (PrepareTemplateBlock(block, length, &lines) < 0) return -1;
    switch (blockNumber) {
        case 0:
            ReadInvoiceBlock(lines, &target->invoice);
            return 0;
        case 1:
        case 2: {
            SummaryTemplate summary;
            ReadSummaryBlock(lines, &summary);
            (blockNumber == 1 ? target->summaryLayout1 : target->summaryLayout2) = summary;
            return 0;
        }
        default:
            return -1;
    }
}

int LoadTemplateText(const char *text, int length, PrintTemplate *target) {
    if (text == nullptr || length <= 0) return -1;
    std::vector<char> normalized;
    int normalizedLength = NormalizeLineEnds(text, length, &normalized);
    std::array<BlockSpan, 3> spans{};
    if (!FindBlocks(std::string_view(normalized.data(), static_cast<size_t>(normalizedLength)), &spans)) {
        return -1;
    }

    // Each block gets its own copy with a spare zero byte, which the reader's in-place cleaning
    // relies on.
    std::array<std::vector<char>, 3> copies;
    for (size_t i = 0; i < spans.size(); ++i) {
        copies[i].assign(spans[i].length + 1, '\0');
        std::memcpy(copies[i].data(), normalized.data() + spans[i].start, spans[i].length);
    }

    // Everything is read into a scratch configuration so that a failure at any step leaves the
    // configuration in force untouched: a half-replaced one would print with settings that
    // belong to no file.
    // Every field of it is read or set below.
    auto scratch = std::make_unique<PrintTemplate>();
    for (int block = 0; block < 3; ++block) {
        std::vector<char> &copy = copies[static_cast<size_t>(block)];
        int blockLength = static_cast<int>(copy.size() - 1);
        if (ParseTemplateBlock(copy.data(), blockLength, block, scratch.get()) < 0) return -1;
        if (block == 0) {
            scratch->detailStartRow = scratch->invoice.details.row;
            int32_t maxLines = scratch->invoice.details.maxLines;
            if (maxLines < kMinDetailLines || maxLines > kMaxDetailLines) return -1;
        }
    }
    scratch->loaded = 1;
    *target = *scratch;
    return 0;
}

int LoadTemplateText(const char *text, int length) { return LoadTemplateText(text, length, &TheTemplate()); }

}  // namespace invoiceprint
