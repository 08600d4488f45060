// The template's one table of sections and keys.
#include "template/TemplateSchema.h"

#include <cstdio>
#include <iterator>
#include <vector>

#include "common/GbkLiterals.h"

namespace invoiceprint {

// Supplies the ordered section and key lists of a template's blocks from constant tables, plus the
// numbered command names built at run time. BlockSections assembles the invoice list and the
// summary list on its first call and afterwards hands out pointers into them. Command names are
// formatted once into a single static object, which both the invoice list and CommandEntryKey
// point into. Callers own nothing they receive, and the pointers stay good until the program's
// static objects are destroyed.
const std::array<const char *, kInvoiceElementCount> kInvoiceElementSections = {
    gbk::kSecTitle,    gbk::kSecInvoiceNo, gbk::kSecMachineNo,    gbk::kSecPayee,
    gbk::kSecTaxNo,    gbk::kSecIssueDate, gbk::kSecCashier,      gbk::kSecPayer,
    gbk::kSecBankCard, gbk::kSecTotalFigures, gbk::kSecTotalWords, gbk::kSecFiscalCode};

// A section's position here becomes its element index in SummarySections, so reordering renumbers
// the elements. Too few names would still compile and leave null pointers at the end.
const std::array<const char *, kSummaryElementCount> kSummaryElementSections = {
    gbk::kSecSumTitle,       gbk::kSecSumTaxpayer,     gbk::kSecSumTaxNo,
    gbk::kSecSumMachineNo,   gbk::kSecSumPeriodStart,  gbk::kSecSumPeriodEnd,
    gbk::kSecSumInvoiceCode, gbk::kSecSumFirstNo,      gbk::kSecSumLastNo,
    gbk::kSecSumNormalCount, gbk::kSecSumNormalAmount, gbk::kSecSumVoidCount,
    gbk::kSecSumRefundCount, gbk::kSecSumRefundAmount, gbk::kSecSumStatTime};

namespace {

using K = TemplateValueKind;

constexpr TemplateKey kInvoicePropertyKeys[] = {
    {gbk::kTplTitle, K::Text},
    {gbk::kTplInvoiceType, K::Byte},
    {gbk::kTplPrintCaptions, K::Byte},
    {gbk::kTplPrintDirection, K::Byte},
    {gbk::kTplBlackMarkMode, K::Byte},
    {gbk::kTplHeadMarkOffsetLow, K::Byte},
    {gbk::kTplHeadMarkOffsetHigh, K::Byte},
    {gbk::kTplTearMarkOffsetLow, K::Byte},
    {gbk::kTplTearMarkOffsetHigh, K::Byte},
    {gbk::kTplFeedToTearOffset, K::Byte},
    {gbk::kTplFeedBeforeTear, K::Byte},
    {gbk::kTplLineWidth, K::Int},
    {gbk::kTplHanziLeftSpacing, K::Int},
    {gbk::kTplHanziRightSpacing, K::Int},
    {gbk::kTplLineSpacing, K::Int},
    {gbk::kTplStartFeedLines, K::Int},
    {gbk::kTplEndFeedLines, K::Int},
    {gbk::kTplCopyCount, K::Int},
    {gbk::kTplPrintPartTitles, K::Byte},
    {gbk::kTplStubPrintsFiscalCode, K::Byte},
    {gbk::kTplPrintIssueTime, K::Byte},
    {gbk::kTplBlankLinesAfterDetails, K::Int},
};

// Both invoice and summary elements use this table, the latter only its first five entries, so the
// English caption must stay last.
constexpr TemplateKey kInvoiceElementKeys[] = {
    {gbk::kTplCol, K::Uint16},   {gbk::kTplRow, K::Uint16},  {gbk::kTplLines, K::Int},
    {gbk::kTplWidth, K::Uint16}, {gbk::kTplCaption, K::Text}, {gbk::kTplEnglishCaption, K::Text},
};
// A summary element has no English caption.
constexpr size_t kSummaryElementKeyCount = 5;

constexpr TemplateKey kDetailKeys[] = {
    {gbk::kTplCol, K::Uint16},
    {gbk::kTplRow, K::Uint16},
    {gbk::kTplMaxLines, K::Int},
    {gbk::kTplCaption, K::Text},
    {gbk::kTplColumnOrder, K::Order},
    {gbk::kTplNameWidth, K::Uint16},
    {gbk::kTplQuantityWidth, K::Uint16},
    {gbk::kTplUnitPriceWidth, K::Uint16},
    {gbk::kTplAmountWidth, K::Uint16},
    {gbk::kTplNameMode, K::Byte},
    {gbk::kTplQuantityAlign, K::Byte},
    {gbk::kTplUnitPriceAlign, K::Byte},
    {gbk::kTplAmountAlign, K::Byte},
};

// The feed line counts are Byte here but Int in the invoice properties: 300 would keep only its
// low 8 bits, 44.
constexpr TemplateKey kSummaryPropertyKeys[] = {
    {gbk::kTplTitle, K::Text},
    {gbk::kTplPrintCaptions, K::Byte},
    {gbk::kTplStartFeedLines, K::Byte},
    {gbk::kTplEndFeedLines, K::Byte},
};

// N is deduced from the array, so the key count follows the table when entries are added. Only the
// pointer is kept, so the array must outlive the section.
template <size_t N>
TemplateSection Section(const char *name, TemplateSectionRole role, const TemplateKey (&keys)[N]) {
    return {name, role, -1, keys, N};
}

// The command entries are numbered names of one pattern, written out once at first use.
struct CommandKeys {
    CommandKeys() {
        for (int n = 1; n <= kTemplateCommandCount; ++n) {
            std::array<char, 16> &name = names[static_cast<size_t>(n - 1)];
            // "第1条" takes 5 bytes in GBK; snprintf would cut a name longer than 15 bytes to leave
            // room for its NUL.
            std::snprintf(name.data(), name.size(), gbk::kTplCommandEntryFormat, n);
            // The key points into this object's own names, so a copy of the object would still
            // refer to the original's buffers.
            keys[static_cast<size_t>(n - 1)] = {name.data(), K::Command};
        }
    }
    std::array<std::array<char, 16>, kTemplateCommandCount> names{};
    std::array<TemplateKey, kTemplateCommandCount> keys{};
};

// Returns a reference to the one instance, built on first use, because the key names must stay at
// fixed addresses.
const CommandKeys &TheCommandKeys() {
    static const CommandKeys keys;
    return keys;
}

std::vector<TemplateSection> InvoiceSections() {
    std::vector<TemplateSection> sections;
    sections.push_back(Section(gbk::kSecInvoiceProps, TemplateSectionRole::Properties, kInvoicePropertyKeys));
    for (size_t i = 0; i < kInvoiceElementSections.size(); ++i) {
        // The index is the element kind less one: kind 1 is stored as element 0.
        sections.push_back({kInvoiceElementSections[i], TemplateSectionRole::Element, static_cast<int>(i),
                            kInvoiceElementKeys, std::size(kInvoiceElementKeys)});
    }
    sections.push_back(Section(gbk::kSecDetails, TemplateSectionRole::Details, kDetailKeys));
    // Must stay a reference: the section pushed next keeps a pointer to the keys, which a local
    // copy would take with it on return.
    const CommandKeys &commands = TheCommandKeys();
    sections.push_back({gbk::kSecCommands, TemplateSectionRole::Commands, -1, commands.keys.data(), commands.keys.size()});
    return sections;
}

std::vector<TemplateSection> SummarySections() {
    std::vector<TemplateSection> sections;
    sections.push_back(Section(gbk::kSecSummary, TemplateSectionRole::SummaryProperties, kSummaryPropertyKeys));
    for (size_t i = 0; i < kSummaryElementSections.size(); ++i) {
        sections.push_back({kSummaryElementSections[i], TemplateSectionRole::Element, static_cast<int>(i),
                            kInvoiceElementKeys, kSummaryElementKeyCount});
    }
    return sections;
}

}  // namespace

const char *CommandEntryKey(int number) {
    // Checked before the subtraction and cast, since 0 would otherwise become a huge index.
    if (number < 1 || number > kTemplateCommandCount) return nullptr;
    return TheCommandKeys().keys[static_cast<size_t>(number - 1)].name;
}

TemplateBlockSchema BlockSections(int block) {
    static const std::vector<TemplateSection> invoice = InvoiceSections();
    static const std::vector<TemplateSection> summary = SummarySections();
    // Any number other than 0 selects the summary list, with no range check. Binding by reference
    // keeps the returned pointer on the static vector.
    const std::vector<TemplateSection> &sections = block == 0 ? invoice : summary;
    return {sections.data(), sections.size()};
}

}  // namespace invoiceprint
