/*
 * Supplies the benchmarks with their inputs: template text, files on disk, a serial line that is
 * kept drained, and sample invoices. Template text is read from the source tree, changed in memory
 * if need be, and written out by TemplateFile when a printer has to load it by path. Invoice data
 * comes either as a packed record or as a document filled through the host's interface. A template
 * or temporary file that can't be had throws, while a pseudo-terminal that can't be opened only
 * leaves ok() false, so callers must ask.
 */
#include "BenchFixtures.h"

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/GbkLiterals.h"
#include "data/RecordPacking.h"
#include "support/PseudoTerminal.h"

namespace bench {

std::string ExampleTemplate(const std::string &name) {
    std::ifstream in(std::string(IP_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    // A file that did not open adds nothing to the stream, so this one test catches both a missing
    // and an empty template.
    if (s.str().empty()) throw std::runtime_error("missing example template " + name);
    return s.str();
}

std::string LongRollTemplate(int maxLines) {
    std::string text = ExampleTemplate("invoice-variable.ini");
    const std::string key = invoiceprint::gbk::kTplMaxLines;
    const size_t at = text.find(key + " = ");
    if (at == std::string::npos) throw std::runtime_error("no detail line count in the roll template");
    // The 3 is the length of " = ", so value is the offset of the first digit.
    const size_t value = at + key.size() + 3;
    // Stopping at the CR keeps the line ending: a line ending "= 60\r\n" becomes "= 250\r\n".
    const size_t end = text.find('\r', value);
    return text.replace(value, end - value, std::to_string(maxLines));
}

TemplateFile::TemplateFile(const std::string &text) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ip-bench-XXXXXX").string();
    // mkstemp creates the file and writes its real name over the X's, so pattern is the path from
    // here on.
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) throw std::runtime_error("mkstemp");
    close(fd);
    path_ = pattern;
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before the constructor returns.
    std::ofstream(path_, std::ios::binary) << text;
}

TemplateFile::~TemplateFile() { std::remove(path_.c_str()); }

PtyReader::PtyReader() {
    if (!testsupport::OpenRawPseudoTerminal(&master_, &slave_, &name_)) return;
    reader_ = std::thread([this] {
        char buffer[4096];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            // The 5 ms timeout bounds how long an idle line can delay the destructor's join.
            if (poll(&p, 1, 5) > 0 && read(master_, buffer, sizeof buffer) > 0) continue;
        }
    });
}

PtyReader::~PtyReader() {
    stop_ = true;
    // Joined before the descriptors close, so the thread never polls a closed one; without a
    // terminal no thread was started.
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

namespace {
// "办公用品" and "签字笔(黑)": a Chinese name, one with a bracket, as a shop's items are.
const char *const kNames[] = {"\xB0\xEC\xB9\xAB\xD3\xC3\xC6\xB7", "\xC7\xA9\xD7\xD6\xB1\xCA(\xBA\xDA)"};
}  // namespace

BenchInvoice::BenchInvoice(int items) {
    data_.InvoiceNo = 12345;
    data_.MachineNo = "0000123456789012";
    data_.PayeeName = "\xB1\xB1\xBE\xA9\xCA\xD0\xBA\xA3\xB5\xED\xC7\xF8\xCA\xBE\xC0\xFD\xC9\xCC\xC3\xB3\xD3\xD0\xCF\xDE\xB9\xAB\xCB\xBE";  // 北京市海淀区示例商贸有限公司
    data_.TaxNo = "110108123456789";
    data_.IssueDate = "202403150930";
    data_.Issuer = "\xD5\xC5\xC8\xFD";  // 张三
    data_.PayerName = "\xB8\xF6\xC8\xCB";  // 个人
    data_.FiscalCode = "12345678901234567890";
    for (int i = 0; i < items; ++i) data_.AddItem(kNames[i % 2], "2", "25.00", "50.00");
    // In fen, matching the rows: 3 items of 50.00 give 15000.
    data_.TotalFen = 5000 * items;
    invoiceprint::PackInvoiceRecord(record_, data_);
    record_.CopyKind = 1;
}

void AddCheckItems(invoiceprint::CInvoiceCheckData &data, int items) {
    for (int i = 0; i < items; ++i) data.AddItem(kNames[i % 2], "2", "25.00", "50.00");
}

// "办公用品": a Chinese item name, as a shop's items are.
constexpr const char kItemName[] = "\xB0\xEC\xB9\xAB\xD3\xC3\xC6\xB7";

// The nine header values of an invoice and n rows of four keys, through the host's operations.
void FillInvoiceDocument(IPrintData &document, int rows) {
    document.SetValue(invoiceprint::gbk::kKeyInvoiceNo, "12345");
    document.SetValue(invoiceprint::gbk::kKeyMachineNo, "0000123456789012");
    document.SetValue(invoiceprint::gbk::kKeyPayeeName, "\xB1\xB1\xBE\xA9\xCA\xD0\xC9\xCC\xB5\xEA");  // 北京市商店
    document.SetValue(invoiceprint::gbk::kKeyTaxNo, "110108123456789");
    document.SetValue(invoiceprint::gbk::kKeyIssueDate, "202403150930");
    document.SetValue(invoiceprint::gbk::kKeyIssuer, "\xD5\xC5\xC8\xFD");  // 张三
    document.SetValue(invoiceprint::gbk::kKeyPayerName, "\xB8\xF6\xC8\xCB");  // 个人
    document.SetValue(invoiceprint::gbk::kKeyTotal, "5000.00");
    document.SetValue(invoiceprint::gbk::kKeyFiscalCode, "12345678901234567890");
    for (int i = 0; i < rows; ++i) {
        IPrintRow *row = document.NewRow();
        row->SetValue(invoiceprint::gbk::kKeyItemName, kItemName);
        row->SetValue(invoiceprint::gbk::kKeyItemQuantity, "2");
        row->SetValue(invoiceprint::gbk::kKeyItemUnitPrice, "25.00");
        row->SetValue(invoiceprint::gbk::kKeyItemAmount, "50.00");
        // The document takes the row over, so it isn't released here.
        document.AddRow(row);
    }
}

}  // namespace bench
