#!/usr/bin/env python3
"""Writes src/common/GbkLiterals.h (every Chinese text of the library as escaped GBK bytes with
its UTF-8 text beside it) and tests/common/GbkLiteralTable.h (the same constants beside their
UTF-8 texts, for the test that decodes them with iconv). Run it after editing the list below;
both headers are committed."""
import os

LITERALS = [
    # operator messages
    ("kMsgInitFailed", "初始化票据打印机失败，请检查票据打印机的状态"),
    ("kMsgDetailSpace", "发票明细打印空间不足!"),
    ("kMsgTemplateError", "模板配置错误!"),
    ("kMsgInvoiceBuffer", "发票打印文件缓冲区不足!"),
    ("kMsgSummarySpace", "汇总报表打印空间不足!"),
    ("kMsgSummaryBuffer", "汇总报表文件缓冲区不足!"),
    ("kMsgPrintFailed", "打印失败!"),
    ("kMsgSendFailed", "打印失败！请检查票据打印机。\n\n如果出现错误指示灯闪烁，请重新启动票据打印机,然后重试"),
    # a print queue's refusal or failure; the queue's own words follow
    ("kMsgQueueRefused", "无法把打印作业交给打印队列："),
    ("kMsgQueueNotCompleted", "打印队列没有完成打印作业："),
    ("kMsgNoTemplate", "未加载打印模板!"),
    ("kMsgNoCopies", "打印模板的发票联数为0!"),
    ("kMsgTooManyItems", "发票商品条目超过100条!"),
    # the printer's state before a job and its confirmation after a page
    ("kTxtPaperOut", "打印机缺纸"),
    ("kTxtCoverOpen", "打印机上盖打开"),
    ("kTxtPrinterError", "打印机出错"),
    ("kTxtPrinterOffline", "打印机脱机"),
    ("kTxtJobNotSent", "，未发送打印内容"),
    ("kMsgNoStatusAnswer", "打印机没有应答状态查询，未发送打印内容"),
    ("kFmtCopyNotConfirmed", "打印机未确认第%d联已打印"),
    ("kMsgSummaryNotConfirmed", "打印机未确认汇总报表已打印"),
    # check errors
    ("kErrNoTemplate", "未加载打印模板"),
    ("kErrVariableTooLong", "不定长发票长度超限"),
    ("kErrItemCount", "商品数目非法"),
    ("kErrSingleLimit", "单件商品的小计超出单张发票限额"),
    ("kErrCumulativeIssue", "商品条目合计金额超出开票累计限额"),
    ("kErrCumulativeRefund", "商品条目合计金额超出退票累计限额"),
    ("kErrGeneral", "一般错误"),
    ("kErrNoInvoices", "发票不足，需结帐"),
    # invoice document keys
    ("kKeyInvoiceNo", "机打号码"),
    ("kKeyMachineNo", "机器号码"),
    ("kKeyPayeeName", "收款方名称"),
    ("kKeyTaxNo", "税号"),
    ("kKeyIssueDate", "开票日期"),
    ("kKeyIssuer", "开票人"),
    ("kKeyPayerName", "付款方名称"),
    ("kKeyTotal", "合计小写"),
    ("kKeyFiscalCode", "税控码"),
    ("kKeyItemName", "名称"),
    ("kKeyItemQuantity", "数量"),
    ("kKeyItemUnitPrice", "单价"),
    ("kKeyItemAmount", "金额"),
    # summary document keys
    ("kKeyNormalCount", "正常开票份数"),
    ("kKeyRefundCount", "退票份数"),
    ("kKeyVoidCount", "废票份数"),
    ("kKeyNormalAmount", "正常开票金额"),
    ("kKeyRefundAmount", "退票金额"),
    ("kKeyPeriodStart", "开票起始时间"),
    ("kKeyPeriodEnd", "开票终止时间"),
    ("kKeyTaxpayerName", "纳税单位"),
    ("kKeySummaryMachineNo", "机器编号"),
    ("kKeyInvoiceCode", "发票代码"),
    ("kKeyFirstInvoiceNo", "发票起始号码"),
    ("kKeyLastInvoiceNo", "发票终止号码"),
    ("kKeyStatTime", "统计时间"),
    # template: section 发票属性 and its keys
    ("kSecInvoiceProps", "发票属性"),
    ("kTplTitle", "标题"),
    ("kTplInvoiceType", "发票类型"),
    ("kTplPrintCaptions", "是否打印标题"),
    ("kTplPrintDirection", "单双向单打印"),
    ("kTplBlackMarkMode", "黑标模式"),
    ("kTplHeadMarkOffsetLow", "打印头黑标偏移量L"),
    ("kTplHeadMarkOffsetHigh", "打印头黑标偏移量H"),
    ("kTplTearMarkOffsetLow", "撕纸线黑标偏移量L"),
    ("kTplTearMarkOffsetHigh", "撕纸线黑标偏移量H"),
    ("kTplFeedToTearOffset", "送撕纸线偏移量"),
    ("kTplFeedBeforeTear", "撕纸前进纸量"),
    ("kTplLineWidth", "发票宽度"),
    ("kTplHanziLeftSpacing", "汉字左间距"),
    ("kTplHanziRightSpacing", "汉字右间距"),
    ("kTplLineSpacing", "行间距"),
    ("kTplStartFeedLines", "打印开始进退纸行数"),
    ("kTplEndFeedLines", "打印结束进退纸行数"),
    ("kTplCopyCount", "发票联数"),
    ("kTplPrintPartTitles", "是否打印分次打印标题"),
    ("kTplStubPrintsFiscalCode", "存根联是否打印税控码"),
    ("kTplPrintIssueTime", "是否打印开票时分"),
    ("kTplBlankLinesAfterDetails", "明细后空行"),
    # template: invoice element sections
    ("kSecTitle", "发票标题"),
    ("kSecInvoiceNo", "发票号"),
    ("kSecMachineNo", "机器编号"),
    ("kSecPayee", "收款单位"),
    ("kSecTaxNo", "税号"),
    ("kSecIssueDate", "开票日期"),
    ("kSecCashier", "收款员"),
    ("kSecPayer", "付款单位"),
    ("kSecBankCard", "银行卡交易"),
    ("kSecTotalFigures", "合计小写"),
    ("kSecTotalWords", "合计大写"),
    ("kSecFiscalCode", "税控码"),
    # template: element keys
    ("kTplCol", "列"),
    ("kTplRow", "行"),
    ("kTplLines", "行数"),
    ("kTplWidth", "宽度"),
    ("kTplCaption", "标题"),
    ("kTplEnglishCaption", "英文"),
    # template: 项目明细
    ("kSecDetails", "项目明细"),
    ("kTplMaxLines", "最大打印行数"),
    ("kTplColumnOrder", "排列顺序"),
    ("kTplNameWidth", "商名称宽度"),
    ("kTplQuantityWidth", "数量宽度"),
    ("kTplUnitPriceWidth", "单价宽度"),
    ("kTplAmountWidth", "金额宽度"),
    ("kTplNameMode", "商品名打印方式"),
    ("kTplQuantityAlign", "数量对齐方式"),
    ("kTplUnitPriceAlign", "单价对齐方式"),
    ("kTplAmountAlign", "金额对齐方式"),
    # template: 命令
    ("kSecCommands", "命令"),
    ("kTplCommandEntryFormat", "第%d条"),
    # template: summary blocks
    ("kSecSummary", "发票汇总"),
    ("kSecSumTitle", "汇总标题"),
    ("kSecSumTaxpayer", "单位名称"),
    ("kSecSumTaxNo", "税号"),
    ("kSecSumMachineNo", "机器号"),
    ("kSecSumPeriodStart", "开票时间1"),
    ("kSecSumPeriodEnd", "开票时间2"),
    ("kSecSumInvoiceCode", "发票代码"),
    ("kSecSumFirstNo", "发票起始号"),
    ("kSecSumLastNo", "发票终止号"),
    ("kSecSumNormalCount", "正常发票份数"),
    ("kSecSumNormalAmount", "正常发票开具金额"),
    ("kSecSumVoidCount", "废票份数"),
    ("kSecSumRefundCount", "退票份数"),
    ("kSecSumRefundAmount", "退票金额"),
    ("kSecSumStatTime", "统计时间"),
    # layout texts
    ("kTxtInvoiceCopy", "发票联"),
    ("kTxtStubCopy", "存根联"),
    ("kTxtElectronicStub", "电子存根"),
    ("kTxtMachineNoCaption", "机器编号:"),
    ("kTxtPayeeCaption", "收款单位:"),
    ("kTxtPayerCaption", "付款单位(个人):"),
    ("kTxtRefundMark", "(退)"),
    ("kTxtNotReimbursable", "不可报销"),
    ("kTxtYuanSign", "￥"),
    ("kTxtVoid", "(废票)"),
    ("kTxtDate", "日期"),
    ("kTxtFullWidthColon", "："),
    # capital numerals
    ("kNumZero", "零"), ("kNumOne", "壹"), ("kNumTwo", "贰"), ("kNumThree", "叁"),
    ("kNumFour", "肆"), ("kNumFive", "伍"), ("kNumSix", "陆"), ("kNumSeven", "柒"),
    ("kNumEight", "捌"), ("kNumNine", "玖"),
    ("kNumTen", "拾"), ("kNumHundred", "佰"), ("kNumThousand", "仟"),
    ("kNumTenThousand", "万"), ("kNumHundredMillion", "亿"),
    ("kNumYuan", "元"), ("kNumJiao", "角"), ("kNumFen", "分"), ("kNumExact", "整"),
    ("kTxtZeroAmount", "零元整"),
    ("kTxtOutOfRange", "超过数据处理范围"),
    ("kFmtJiao", "%s角"),
    ("kFmtFen", "%s分"),
]


def escape(text):
    out = []
    prev_hex = False
    for b in text.encode("gbk"):
        if b >= 0x80:
            out.append("\\x%02X" % b)
            prev_hex = True
            continue
        ch = chr(b)
        if prev_hex and ch in "0123456789abcdefABCDEF":
            out.append('" "')  # a hex escape would swallow the digit
        prev_hex = False
        if ch == "\n":
            out.append("\\n")
        elif ch in '"\\':
            out.append("\\" + ch)
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(root, "src", "common", "GbkLiterals.h")
    lines = [
        "// Generated by scripts/gen_gbk_literals.py; edit the list there, not this file.",
        "//",
        "// Every Chinese text of the library as GBK bytes, with its UTF-8 text beside it. Matching",
        "// and printing are byte-wise, so these are the exact bytes that reach the printer, the",
        "// template reader and the host.",
        "#ifndef INVOICEPRINT_COMMON_GBKLITERALS_H",
        "#define INVOICEPRINT_COMMON_GBKLITERALS_H",
        "",
        "namespace invoiceprint {",
        "namespace gbk {",
        "",
    ]
    for name, text in LITERALS:
        shown = text.replace("\n", "\\n")
        lines.append("inline constexpr const char %s[] = %s;  // %s" % (name, escape(text), shown))
    lines += ["", "}  // namespace gbk", "}  // namespace invoiceprint", "",
              "#endif  // INVOICEPRINT_COMMON_GBKLITERALS_H", ""]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))

    path = os.path.join(root, "tests", "common", "GbkLiteralTable.h")
    lines = [
        "// Generated by scripts/gen_gbk_literals.py; edit the list there, not this file.",
        "//",
        "// Every constant of common/GbkLiterals.h beside the UTF-8 text it stands for, so a test can",
        "// decode each one with iconv and compare.",
        "#ifndef INVOICEPRINT_TESTS_COMMON_GBKLITERALTABLE_H",
        "#define INVOICEPRINT_TESTS_COMMON_GBKLITERALTABLE_H",
        "",
        '#include "common/GbkLiterals.h"',
        "",
        "namespace invoiceprint {",
        "namespace gbk {",
        "",
        "struct LiteralEntry {",
        "    const char *name;",
        "    const char *gbk;",
        "    const char *utf8;",
        "};",
        "inline constexpr LiteralEntry kAllLiterals[] = {",
    ]
    for name, text in LITERALS:
        u = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
        lines.append('    {"%s", %s, u8"%s"},' % (name, name, u))
    lines += ["};", "", "}  // namespace gbk", "}  // namespace invoiceprint", "",
              "#endif  // INVOICEPRINT_TESTS_COMMON_GBKLITERALTABLE_H", ""]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
