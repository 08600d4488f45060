// The documents and the print template behind the golden captures in tests/golden/captures/:
// every host that prints them, through the shared library or the DLL, must send exactly those
// bytes. GBK text comes from readable UTF-8 through support/GbkText.h.
#ifndef INVOICEPRINT_TESTS_E2E_GOLDENDOCUMENTS_H
#define INVOICEPRINT_TESTS_E2E_GOLDENDOCUMENTS_H

#include <string>

#include "invoiceprint/InvoicePrint.h"
#include "support/JobFixtures.h"

namespace golden {

using jobfixtures::Gbk;
using jobfixtures::TemplateText;

// The wire bytes of the capture template's paper handling.
inline const std::string kPreamble("\x1C\x53\x00\x02\x1B\x33\x1E\x1B\x21\x01", 10);
// The lengths are given because a text with a zero byte, such as kPreamble, would otherwise end at
// it. The last byte here, 0x18, is 24, the same number as 送撕纸线偏移量 in InvoiceTemplate.
inline const std::string kCut("\x1D\x56\x42\x18", 4);
// The last byte, 0x90, is 144, the same number as 撕纸前进纸量 in InvoiceTemplate.
inline const std::string kFeedBeforeTear("\x1B\x4A\x90", 3);
inline const std::string kSummaryLead("\x1B\x4A\x6C", 3);

// The parts of the template that a test may vary. The defaults describe the form behind the
// captures, so changing one changes the template of every caller that passes no options.
struct InvoiceOptions {
    int copies = 3;
    int maxLines = 6;
    int lineWidth = 48;
    // With the fixed widths 8, 10 and 10 of the other columns the default makes 16 + 8 + 10 + 10 =
    // 44, within a line of 48. A wider name must leave room for them.
    int nameWidth = 16;
    int machineCol = 10;
    bool captions = true;
    bool placed = true;  // false: no element placed at all
};

// A three-part invoice form with captions, copy titles and one command row, and both summary
// layouts, readable on plain paper.
inline std::string InvoiceTemplate(const InvoiceOptions &o = {}) {
    // In this form the other options are ignored: the width of 48, the three copies and the six
    // lines are written out as fixed text.
    if (!o.placed) {
        return TemplateText("[发票属性]\n发票宽度=48\n发票联数=3\n[项目明细]\n列=0\n行=0\n最大打印行数=6\n"
                            "+++end\n[发票汇总]\n+++end\n[发票汇总]\n+++end\n");
    }
    // Neighbouring literals are joined before the + operators apply, so each number must stand
    // between two + signs and each setting must keep its own line break. "+++end" closes the
    // invoice form and each of the two summary layouts, which share a section name and are told
    // apart by their order.
    const std::string t =
        "; capture template\n"
        "[发票属性]\n标题=测试发票\n发票类型=0\n是否打印标题=" + std::to_string(o.captions ? 1 : 0) + "\n"
        "撕纸线黑标偏移量L=120\n送撕纸线偏移量=24\n撕纸前进纸量=144\n"
        "发票宽度=" + std::to_string(o.lineWidth) + "\n汉字左间距=0\n汉字右间距=2\n行间距=30\n"
        "发票联数=" + std::to_string(o.copies) + "\n是否打印分次打印标题=3\n存根联是否打印税控码=0\n是否打印开票时分=1\n"
        "[发票标题]\n列=0\n行=1\n行数=1\n宽度=48\n标题=通用机打发票\n"
        "[发票号]\n列=38\n行=3\n行数=1\n宽度=8\n标题=发票号码:\n"
        "[机器编号]\n列=" + std::to_string(o.machineCol) + "\n行=4\n行数=1\n宽度=12\n标题=机器编号:\n"
        "[收款单位]\n列=10\n行=5\n行数=2\n宽度=36\n标题=收款单位:\n"
        "[税号]\n列=10\n行=7\n行数=1\n宽度=20\n标题=税号:\n"
        "[开票日期]\n列=10\n行=3\n行数=1\n宽度=16\n标题=开票日期:\n"
        "[收款员]\n列=38\n行=4\n行数=1\n宽度=10\n标题=收款员:\n"
        "[付款单位]\n列=10\n行=8\n行数=1\n宽度=36\n标题=付款单位:\n"
        "[合计小写]\n列=36\n行=17\n行数=1\n宽度=12\n标题=合计:\n"
        "[合计大写]\n列=10\n行=18\n行数=1\n宽度=38\n标题=大写:\n"
        "[税控码]\n列=8\n行=19\n行数=1\n宽度=24\n标题=税控码:\n"
        "[项目明细]\n列=0\n行=10\n最大打印行数=" + std::to_string(o.maxLines) + "\n"
        "标题=名称             数量     单价       金额\n排列顺序=1234\n"
        "商名称宽度=" + std::to_string(o.nameWidth) + "\n数量宽度=8\n单价宽度=10\n金额宽度=10\n"
        "数量对齐方式=2\n单价对齐方式=2\n金额对齐方式=2\n"
        "[命令]\n第1条=2,1B 45 01\n"
        "+++end\n"
        "[发票汇总]\n标题=按发票卷\n是否打印标题=1\n"
        "[汇总标题]\n列=0\n行=1\n行数=1\n宽度=40\n标题=发票汇总(按卷)\n"
        "[单位名称]\n列=10\n行=3\n行数=2\n宽度=30\n标题=纳税单位:\n"
        "[税号]\n列=10\n行=5\n行数=1\n宽度=20\n标题=税号:\n"
        "[机器号]\n列=10\n行=6\n行数=1\n宽度=12\n标题=机器号:\n"
        "[开票时间1]\n列=10\n行=7\n行数=1\n宽度=8\n标题=开票起始:\n"
        "[开票时间2]\n列=30\n行=7\n行数=1\n宽度=8\n标题=终止:\n"
        "[发票代码]\n列=10\n行=8\n行数=1\n宽度=20\n标题=发票代码:\n"
        "[发票起始号]\n列=10\n行=9\n行数=1\n宽度=8\n标题=起始号:\n"
        "[发票终止号]\n列=30\n行=9\n行数=1\n宽度=8\n标题=终止号:\n"
        "[正常发票份数]\n列=14\n行=10\n行数=1\n宽度=8\n标题=正常份数:\n"
        "[正常发票开具金额]\n列=14\n行=11\n行数=1\n宽度=14\n标题=正常金额:\n"
        "[废票份数]\n列=14\n行=12\n行数=1\n宽度=8\n标题=废票份数:\n"
        "[退票份数]\n列=14\n行=13\n行数=1\n宽度=8\n标题=退票份数:\n"
        "[退票金额]\n列=14\n行=14\n行数=1\n宽度=14\n标题=退票金额:\n"
        "[统计时间]\n列=14\n行=15\n行数=1\n宽度=16\n标题=统计时间:\n"
        "+++end\n"
        "[发票汇总]\n标题=按时段\n是否打印标题=0\n"
        "[汇总标题]\n列=0\n行=1\n行数=1\n宽度=40\n标题=不打印\n"
        "[单位名称]\n列=0\n行=1\n行数=2\n宽度=30\n"
        "[税号]\n列=0\n行=3\n行数=1\n宽度=20\n"
        "[开票时间1]\n列=0\n行=4\n行数=1\n宽度=8\n"
        "[开票时间2]\n列=10\n行=4\n行数=1\n宽度=8\n"
        "[发票代码]\n列=0\n行=5\n行数=1\n宽度=20\n"
        "[正常发票份数]\n列=0\n行=6\n行数=1\n宽度=8\n"
        "[正常发票开具金额]\n列=10\n行=6\n行数=1\n宽度=14\n"
        "[统计时间]\n列=0\n行=7\n行数=1\n宽度=16\n"
        "+++end\n";
    return TemplateText(t);
}

// A document the host owns until it releases it.
class Document {
public:
    // Takes over the reference that the caller got from the factory, so the same pointer must not
    // be released or wrapped again. Null is tolerated by the destructor only; Set, AddItem and the
    // arrow use the pointer unchecked.
    explicit Document(IPrintData *data) : data_(data) {}
    ~Document() {
        if (data_ != nullptr) data_->Release();
    }
    // A copy would release the same data a second time, so functions take a Document by reference.
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    // Lends the pointer for a call such as Validate; ownership stays here.
    IPrintData *get() const { return data_; }
    IPrintData *operator->() const { return data_; }

    // Converts key and value from UTF-8 to GBK and stores them as they are, without the checks of
    // the rules. The converted strings live only until the call returns.
    void Set(const char *key, const std::string &utf8) { data_->SetValue(Gbk(key).c_str(), Gbk(utf8).c_str()); }
    // Fills a new row with the four texts and appends it, so the order of the calls is the order
    // of the rows. Nothing is calculated: quantity, price and amount need not agree.
    void AddItem(const std::string &name, const std::string &quantity, const std::string &price, const std::string &amount) {
        IPrintRow *row = data_->NewRow();
        row->SetValue(Gbk("名称").c_str(), Gbk(name).c_str());
        row->SetValue(Gbk("数量").c_str(), Gbk(quantity).c_str());
        row->SetValue(Gbk("单价").c_str(), Gbk(price).c_str());
        row->SetValue(Gbk("金额").c_str(), Gbk(amount).c_str());
        data_->AddRow(row);
    }

private:
    IPrintData *data_;
};

// Adds to what the document already holds instead of replacing it. The first value of a key
// counts, so a test can set its own value beforehand and keep the rest of the example. The four
// amounts add up to 1234.56; a changed item needs a changed total.
inline void FillExampleInvoice(Document &d) {
    d.Set("机打号码", "00012345");
    d.Set("机器号码", "0000123456789012");
    d.Set("收款方名称", "示例市海河区晨光文具用品经营部");
    d.Set("税号", "110108123456789");
    d.Set("开票日期", "201004060905");
    d.Set("开票人", "收银01");
    d.Set("付款方名称", "个人");
    d.Set("合计小写", "1234.56");
    d.Set("税控码", "12345678900000000042");
    d.AddItem("办公用纸A4", "10", "25.00", "250.00");
    d.AddItem("墨盒(黑色)", "2", "180.00", "360.00");
    d.AddItem("订书机", "1", "24.56", "24.56");
    d.AddItem("文件柜(三层,带锁)", "1", "600.00", "600.00");
}

// Works like the invoice example: values set beforehand win. The figures agree with each other, as
// 97 normal, 2 void and 1 refunded invoice make the 100 numbers from 1001 to 1100. The kind is
// stored as a property, not as a text value.
inline void FillExampleSummary(Document &d, int kind) {
    d->SetProperty(InvoicePrintSummaryKind, kind);
    d.Set("纳税单位", "示例市海河区晨光文具用品经营部");
    d.Set("税号", "110108123456789");
    d.Set("机器编号", "0000123456789012");
    d.Set("开票起始时间", "20100401");
    d.Set("开票终止时间", "20100430");
    d.Set("发票代码", "00000000011001000123");
    d.Set("发票起始号码", "1001");
    d.Set("发票终止号码", "1100");
    d.Set("正常开票份数", "97");
    d.Set("正常开票金额", "45678.90");
    d.Set("废票份数", "2");
    d.Set("退票份数", "1");
    d.Set("退票金额", "12.30");
    d.Set("统计时间", "2010-05-01 08:00");
}

}  // namespace golden

#endif  // INVOICEPRINT_TESTS_E2E_GOLDENDOCUMENTS_H
