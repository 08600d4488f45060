#include "TemplateSchema.h"

namespace invoiceprint {
namespace {

std::vector<SectionSchema> Elements(const std::vector<const char *> &names, bool englishCaption) {
    std::vector<KeySchema> keys = {{"列", ValueKind::Uint16},
                                   {"行", ValueKind::Uint16},
                                   {"行数", ValueKind::Int},
                                   {"宽度", ValueKind::Uint16},
                                   {"标题", ValueKind::Text}};
    if (englishCaption) keys.push_back({"英文", ValueKind::Text});
    std::vector<SectionSchema> sections;
    for (size_t i = 0; i < names.size(); ++i) {
        sections.push_back({names[i], SectionRole::Element, static_cast<int>(i), keys});
    }
    return sections;
}

std::vector<SectionSchema> InvoiceSections() {
    std::vector<SectionSchema> sections;
    sections.push_back({"发票属性", SectionRole::Properties, -1,
                        {{"标题", ValueKind::Text},
                         {"发票类型", ValueKind::Byte},
                         {"是否打印标题", ValueKind::Byte},
                         {"单双向单打印", ValueKind::Byte},
                         {"黑标模式", ValueKind::Byte},
                         {"打印头黑标偏移量L", ValueKind::Byte},
                         {"打印头黑标偏移量H", ValueKind::Byte},
                         {"撕纸线黑标偏移量L", ValueKind::Byte},
                         {"撕纸线黑标偏移量H", ValueKind::Byte},
                         {"送撕纸线偏移量", ValueKind::Byte},
                         {"撕纸前进纸量", ValueKind::Byte},
                         {"发票宽度", ValueKind::Int},
                         {"汉字左间距", ValueKind::Int},
                         {"汉字右间距", ValueKind::Int},
                         {"行间距", ValueKind::Int},
                         {"打印开始进退纸行数", ValueKind::Int},
                         {"打印结束进退纸行数", ValueKind::Int},
                         {"发票联数", ValueKind::Int},
                         {"是否打印分次打印标题", ValueKind::Byte},
                         {"存根联是否打印税控码", ValueKind::Byte},
                         {"是否打印开票时分", ValueKind::Byte},
                         {"明细后空行", ValueKind::Int}}});
    for (auto &element : Elements({"发票标题", "发票号", "机器编号", "收款单位", "税号", "开票日期", "收款员",
                                   "付款单位", "银行卡交易", "合计小写", "合计大写", "税控码"},
                                  true)) {
        sections.push_back(element);
    }
    sections.push_back({"项目明细", SectionRole::Details, -1,
                        {{"列", ValueKind::Uint16},
                         {"行", ValueKind::Uint16},
                         {"最大打印行数", ValueKind::Int},
                         {"标题", ValueKind::Text},
                         {"排列顺序", ValueKind::Order},
                         {"商名称宽度", ValueKind::Uint16},
                         {"数量宽度", ValueKind::Uint16},
                         {"单价宽度", ValueKind::Uint16},
                         {"金额宽度", ValueKind::Uint16},
                         {"商品名打印方式", ValueKind::Byte},
                         {"数量对齐方式", ValueKind::Byte},
                         {"单价对齐方式", ValueKind::Byte},
                         {"金额对齐方式", ValueKind::Byte}}});
    SectionSchema commands{"命令", SectionRole::Commands, -1, {}};
    static const char *entries[] = {"第1条", "第2条", "第3条", "第4条", "第5条", "第6条", "第7条", "第8条",
                                    "第9条", "第10条", "第11条", "第12条", "第13条", "第14条", "第15条"};
    for (const char *entry : entries) commands.keys.push_back({entry, ValueKind::Command});
    sections.push_back(commands);
    return sections;
}

std::vector<SectionSchema> SummarySections() {
    std::vector<SectionSchema> sections;
    sections.push_back({"发票汇总", SectionRole::SummaryProperties, -1,
                        {{"标题", ValueKind::Text},
                         {"是否打印标题", ValueKind::Byte},
                         {"打印开始进退纸行数", ValueKind::Byte},
                         {"打印结束进退纸行数", ValueKind::Byte}}});
    for (auto &element : Elements({"汇总标题", "单位名称", "税号", "机器号", "开票时间1", "开票时间2", "发票代码",
                                   "发票起始号", "发票终止号", "正常发票份数", "正常发票开具金额", "废票份数",
                                   "退票份数", "退票金额", "统计时间"},
                                  false)) {
        sections.push_back(element);
    }
    return sections;
}

}  // namespace

const std::vector<SectionSchema> &BlockSchema(int block) {
    static const std::vector<SectionSchema> invoice = InvoiceSections();
    static const std::vector<SectionSchema> summary = SummarySections();
    return block == 0 ? invoice : summary;
}

}  // namespace invoiceprint
