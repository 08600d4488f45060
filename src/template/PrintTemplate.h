// The process-wide print template configuration: what the loaded template file says about the
// printer settings, the invoice page and the two summary report layouts.
//
// There is one PrintTemplate for the whole library (TheTemplate()), zero at load time (nothing
// would print) and never freed. A successful LoadTemplateText replaces it as a whole; a load that
// fails for any reason leaves it exactly as it was. The engine, the command builders and the
// layouts read its fields directly.
//
// TemplateLock() guards it: a load holds the lock exclusively while it replaces the
// configuration; a check, a print and every printer command that reads the configuration hold it
// shared for the whole operation, so a load waits for them and never changes a page half laid
// out, and prints on different printers still run at the same time. The api layer takes it, after
// the printer object's own lock and before the check-item table's and the document lock.
#ifndef INVOICEPRINT_TEMPLATE_PRINTTEMPLATE_H
#define INVOICEPRINT_TEMPLATE_PRINTTEMPLATE_H

#include <cstdint>

#include "common/ReadWriteLock.h"

namespace invoiceprint {

// Capacity of every text setting: values of at most 200 bytes are stored, longer ones give the
// default (usually empty).
constexpr int kTemplateTextSize = 202;

// One printed item: a caption and a value.
struct TemplateElement {
    uint16_t col;    // "列": 0-based byte column where the value starts
    uint16_t row;    // "行": 1-based page row; col 0 and row 0 means "not printed"
    int32_t lines;   // "行数": rows the item may use
    uint16_t width;  // "宽度": bytes of value per line
    char caption[kTemplateTextSize];         // "标题"
    char englishCaption[kTemplateTextSize];  // "英文" (invoice block only; never printed)
};

// The item detail area, section "项目明细".
struct DetailArea {
    uint16_t col;            // "列"
    uint16_t row;            // "行"
    int32_t maxLines;        // "最大打印行数", 1..250 for a load to succeed
    char caption[kTemplateTextSize];  // "标题"
    char columnOrder[5];     // "排列顺序", default "1234"
    uint16_t nameWidth;      // "商名称宽度"
    uint16_t quantityWidth;  // "数量宽度"
    uint16_t unitPriceWidth; // "单价宽度"
    uint16_t amountWidth;    // "金额宽度"
    uint8_t nameMode;        // "商品名打印方式" (stored only)
    uint8_t quantityAlign;   // "数量对齐方式": 0 left, 1 centred, else right
    uint8_t unitPriceAlign;  // "单价对齐方式"
    uint8_t amountAlign;     // "金额对齐方式"
};

// One printer command row of section "命令": entry N comes from key "第N条" = "row,hex bytes".
struct TemplateCommand {
    int32_t row;  // page row before which the command row is inserted; 0 = unused entry
    char bytesText[kTemplateTextSize];  // the bytes as hexadecimal text
};

constexpr int kInvoiceElementCount = 12;

// Where invoice element kind (1 title .. 11 fiscal code, the layout's numbering) is stored in
// InvoiceTemplate::elements: kinds 1..8 at kind - 1, kinds 9..11 at kind, because elements[8]
// (the bank card transaction) is read from the template but is no printed element. kind must be
// 1..11 (the details, kind 12, have an area of their own).
constexpr int InvoiceElementIndex(int kind) { return kind <= 8 ? kind - 1 : kind; }
constexpr int kTemplateCommandCount = 15;
constexpr int kSummaryElementCount = 15;

// Block 1. The first 22 fields come from section "发票属性".
struct InvoiceTemplate {
    char title[kTemplateTextSize];  // "标题"
    uint8_t invoiceType;            // "发票类型": 0 fixed-length, else variable-length
    uint8_t printCaptions;          // "是否打印标题"
    uint8_t printDirectionMode;     // "单双向单打印"
    uint8_t blackMarkMode;          // "黑标模式"
    int32_t headMarkOffsetLow;      // "打印头黑标偏移量L"
    int32_t headMarkOffsetHigh;     // "打印头黑标偏移量H"
    int32_t tearMarkOffsetLow;      // "撕纸线黑标偏移量L"
    int32_t tearMarkOffsetHigh;     // "撕纸线黑标偏移量H"
    int32_t feedToTearOffset;       // "送撕纸线偏移量"
    int32_t feedBeforeTear;         // "撕纸前进纸量"
    int32_t lineWidth;              // "发票宽度": bytes per printed row (invoice and summary)
    int32_t hanziLeftSpacing;       // "汉字左间距"
    int32_t hanziRightSpacing;      // "汉字右间距"
    int32_t lineSpacing;            // "行间距"
    int32_t startFeedLines;         // "打印开始进退纸行数" (stored only)
    int32_t endFeedLines;           // "打印结束进退纸行数": LF count of variable-length forms
    int32_t copyCount;              // "发票联数"
    uint8_t printPartTitles;        // "是否打印分次打印标题": 1, 2, 3
    uint8_t stubPrintsFiscalCode;   // "存根联是否打印税控码"
    uint8_t printIssueTime;         // "是否打印开票时分"
    int32_t blankLinesAfterDetails; // "明细后空行"
    // "发票标题", "发票号", "机器编号", "收款单位", "税号", "开票日期", "收款员", "付款单位",
    // "银行卡交易" (stored, never printed), "合计小写", "合计大写", "税控码".
    TemplateElement elements[kInvoiceElementCount];
    DetailArea details;                          // "项目明细"
    TemplateCommand commands[kTemplateCommandCount];  // "命令"
};

// Blocks 2 and 3.
struct SummaryTemplate {
    char title[kTemplateTextSize];  // "标题" of section "发票汇总" (not printed)
    uint8_t printCaptions;          // "是否打印标题"
    int32_t startFeedLines;         // low 8 bits; stored only
    int32_t endFeedLines;           // low 8 bits; stored only
    // "汇总标题", "单位名称", "税号", "机器号", "开票时间1", "开票时间2", "发票代码", "发票起始号",
    // "发票终止号", "正常发票份数", "正常发票开具金额", "废票份数", "退票份数", "退票金额", "统计时间".
    TemplateElement elements[kSummaryElementCount];
};

struct PrintTemplate {
    InvoiceTemplate invoice;         // block 1
    SummaryTemplate summaryLayout1;  // block 2: SummaryKind 0
    SummaryTemplate summaryLayout2;  // block 3: any other SummaryKind
    uint32_t detailStartRow;         // details.row as loaded
    // 1 when a template text loaded into this configuration; 0 in the all-zero one the process
    // starts with, which prints nothing. Whichever object loaded it, every object prints with it.
    uint8_t loaded;
};

// The one configuration of the process.
PrintTemplate &TheTemplate();

// The lock of the configuration (see above).
CReadWriteLock &TemplateLock();

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TEMPLATE_PRINTTEMPLATE_H
