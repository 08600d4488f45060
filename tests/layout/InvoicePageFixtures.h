// Records and templates of the invoice page tests.
#ifndef INVOICEPRINT_TESTS_LAYOUT_INVOICEPAGEFIXTURES_H
#define INVOICEPRINT_TESTS_LAYOUT_INVOICEPAGEFIXTURES_H

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/Records.h"
#include "layout/LayoutTestSupport.h"

namespace invoiceprint {
namespace test {

// An invoice record with its own item table, filled as the print job hands it over.
class InvoiceFixture {
public:
    InvoiceFixture() {
        std::memset(&record_, 0, sizeof record_);
        record_.CopyKind = 1;
    }
    InvoiceFixture(const InvoiceFixture &) = delete;
    InvoiceFixture &operator=(const InvoiceFixture &) = delete;

    InvoiceFixture &Number(int32_t n) { record_.InvoiceNo = n; return *this; }
    InvoiceFixture &Copy(uint8_t kind) { record_.CopyKind = kind; return *this; }
    InvoiceFixture &Kind(uint8_t kind) { record_.InvoiceKind = kind; return *this; }
    InvoiceFixture &NotReimbursable() { record_.NotReimbursable = 1; return *this; }
    InvoiceFixture &Total(int32_t fen) { record_.TotalFen = fen; return *this; }
    InvoiceFixture &Payee(const std::string &utf8) { return Text(record_.PayeeName, sizeof record_.PayeeName, Gbk(utf8)); }
    InvoiceFixture &PayeeBytes(const std::string &gbk) { return Text(record_.PayeeName, sizeof record_.PayeeName, gbk); }
    InvoiceFixture &Payer(const std::string &utf8) { return Text(record_.PayerName, sizeof record_.PayerName, Gbk(utf8)); }
    InvoiceFixture &TaxNo(const std::string &text) { return Text(record_.TaxNo, sizeof record_.TaxNo, text); }
    InvoiceFixture &Issuer(const std::string &utf8) { return Text(record_.Issuer, sizeof record_.Issuer, Gbk(utf8)); }
    // 16 BCD digits.
    InvoiceFixture &Machine(const uint8_t (&bcd)[8]) { std::memcpy(record_.MachineNo, bcd, 8); return *this; }
    InvoiceFixture &Issued(uint32_t yy, uint32_t mm, uint32_t dd, uint32_t hh, uint32_t mi) {
        uint32_t packed = yy << 20 | mm << 16 | dd << 11 | hh << 6 | mi;
        for (int i = 0; i < 4; ++i) record_.IssueDate[i] = static_cast<uint8_t>(packed >> (8 * i));
        return *this;
    }
    InvoiceFixture &Fiscal(uint32_t high, uint32_t low) {
        for (int i = 0; i < 4; ++i) {
            record_.FiscalCode[i] = static_cast<uint8_t>(high >> (24 - 8 * i));
            record_.FiscalCode[4 + i] = static_cast<uint8_t>(low >> (24 - 8 * i));
        }
        return *this;
    }
    InvoiceFixture &Item(const std::string &nameUtf8, const std::string &quantity, const std::string &unitPrice,
                         int32_t amountFen) {
        InvoiceItem item;
        std::memset(&item, 0, sizeof item);
        Field(item.Name, Gbk(nameUtf8));
        Field(item.Quantity, Gbk(quantity));
        Field(item.UnitPrice, unitPrice);
        item.AmountFen = amountFen;
        items_.push_back(item);
        return *this;
    }
    // A complete invoice with the usual values.
    InvoiceFixture &Typical() {
        static const uint8_t machine[8] = {0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12};
        return Number(1234).Machine(machine)
            .Payee("星海文具用品有限公司")
            .Payer("李明")
            .TaxNo("310101123456789")
            .Issuer("王芳")
            .Issued(10, 4, 6, 9, 5)
            .Fiscal(1234567890, 42);
    }

    const InvoiceRecord &Record() {
        record_.ItemCount = static_cast<int32_t>(items_.size());
        record_.Items = items_.empty() ? nullptr : items_.data();
        return record_;
    }

private:
    InvoiceFixture &Text(char *field, size_t size, const std::string &bytes) {
        std::memset(field, 0, size);
        std::memcpy(field, bytes.data(), std::min(bytes.size(), size - 1));
        return *this;
    }
    static void Field(char (&field)[21], const std::string &bytes) {
        std::memcpy(field, bytes.data(), std::min<size_t>(bytes.size(), 20));
    }
    InvoiceRecord record_;
    std::vector<InvoiceItem> items_;
};

inline std::string ReadWholeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The page text up to its NUL, shown as UTF-8 with a column ruler, for failure messages.
inline std::string ShowPage(const std::string &page) {
    std::string out = "     0         1         2         3         4         5\n";
    out += "     012345678901234567890123456789012345678901234567890123\n";
    size_t begin = 0;
    int row = 1;
    while (begin < page.size()) {
        size_t end = page.find("\r\n", begin);
        if (end == std::string::npos) end = page.size();
        std::string line = page.substr(begin, end - begin);
        std::string shown;
        for (char c : line) shown += (static_cast<unsigned char>(c) < 0x20) ? '.' : c;
        std::string text;
        try { text = Utf8(shown); } catch (...) { text = shown; }
        char number[16];
        std::snprintf(number, sizeof number, "%3d |", row++);
        out += number + text + "|\n";
        begin = end + 2;
    }
    return out;
}

}  // namespace test
}  // namespace invoiceprint

#endif  // INVOICEPRINT_TESTS_LAYOUT_INVOICEPAGEFIXTURES_H
