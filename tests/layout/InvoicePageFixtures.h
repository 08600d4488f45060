// Records and templates of the invoice page tests.
#ifndef INVOICEPRINT_TESTS_LAYOUT_INVOICEPAGEFIXTURES_H
#define INVOICEPRINT_TESTS_LAYOUT_INVOICEPAGEFIXTURES_H

#include <algorithm>
#include <array>
#include <cstdio>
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
    InvoiceFixture &PayerBytes(const std::string &gbk) { return Text(record_.PayerName, sizeof record_.PayerName, gbk); }
    InvoiceFixture &Payer(const std::string &utf8) { return Text(record_.PayerName, sizeof record_.PayerName, Gbk(utf8)); }
    InvoiceFixture &TaxNo(const std::string &text) { return Text(record_.TaxNo, sizeof record_.TaxNo, text); }
    InvoiceFixture &Issuer(const std::string &utf8) { return Text(record_.Issuer, sizeof record_.Issuer, Gbk(utf8)); }
    // 16 BCD digits.
    InvoiceFixture &Machine(const uint8_t (&bcd)[8]) { std::memcpy(record_.MachineNo, bcd, 8); return *this; }
    // The record's issue date as its BCD bytes (century, year, month, day, hour, minute, spare),
    // written out by hand.
    InvoiceFixture &Issued(const std::array<uint8_t, 7> &bcd) {
        std::memcpy(record_.IssueDate, bcd.data(), bcd.size());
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
            .Issued({0x20, 0x10, 0x04, 0x06, 0x09, 0x05, 0})  // 2010-04-06 09:05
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

// A composed page and the row texts in it.
struct ComposedPage {
    int result = 0;  // the page's length, or its LayoutFailure's value
    std::string bytes;  // the buffer up to the result's NUL
    int lineWidth = 0;
    int Rows() const { return static_cast<int>(bytes.size()) / (lineWidth + 2); }
    // Row r (1-based) without its line end, as UTF-8 with trailing spaces kept.
    std::string Row(int r) const {
        return Utf8(bytes.substr(static_cast<size_t>(r - 1) * static_cast<size_t>(lineWidth + 2), static_cast<size_t>(lineWidth)));
    }
    // The column where text (UTF-8) starts on row r, counted in bytes, or -1.
    int Column(int r, const std::string &utf8) const {
        std::string row = bytes.substr(static_cast<size_t>(r - 1) * static_cast<size_t>(lineWidth + 2), static_cast<size_t>(lineWidth));
        size_t at = row.find(Gbk(utf8));
        return at == std::string::npos ? -1 : static_cast<int>(at);
    }
};

// Composes a page into a buffer of length bytes followed by guard bytes that must stay
// untouched.
ComposedPage ComposeGuarded(const InvoiceRecord &record, int length, uint8_t insertCommands);

// A small fixed-length template: lineWidth 40, captions off, every element unplaced, the
// details unplaced with maxLines 5 and columns 10, 6, 8, 8 in the order 1234.
inline PrintTemplate &SmallTemplate() {
    PrintTemplate &t = FreshTemplate();
    t.invoice.lineWidth = 40;
    t.invoice.details.maxLines = 5;
    std::memcpy(t.invoice.details.columnOrder, "1234", 5);
    t.invoice.details.nameWidth = 10;
    t.invoice.details.quantityWidth = 6;
    t.invoice.details.unitPriceWidth = 8;
    t.invoice.details.amountWidth = 8;
    t.invoice.details.quantityAlign = 2;
    t.invoice.details.unitPriceAlign = 2;
    t.invoice.details.amountAlign = 2;
    return t;
}

// Places element kind (1..11) of the invoice template.
inline TemplateElement &PlaceElement(int kind, int col, int row, int lines, int width, const std::string &captionUtf8) {
    TemplateElement &e = TheTemplate().invoice.elements[InvoiceElementIndex(kind)];
    e.col = static_cast<uint16_t>(col);
    e.row = static_cast<uint16_t>(row);
    e.lines = lines;
    e.width = static_cast<uint16_t>(width);
    SetText(e.caption, captionUtf8);
    return e;
}

inline void PlaceDetails(int col, int row) {
    TheTemplate().invoice.details.col = static_cast<uint16_t>(col);
    TheTemplate().invoice.details.row = static_cast<uint16_t>(row);
    TheTemplate().detailStartRow = static_cast<uint32_t>(row);
}

}  // namespace test
}  // namespace invoiceprint

#endif  // INVOICEPRINT_TESTS_LAYOUT_INVOICEPAGEFIXTURES_H
