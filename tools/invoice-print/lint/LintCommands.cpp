// Command entries: their form, the bytes they send, the rows they go before, and forms that
// never send them.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TextCodec.h"
#include "common/GbkBytes.h"
#include "engine/BillPrinter.h"
#include "layout/CommandRows.h"
#include "lint/Linter.h"
#include "template/TemplateLoader.h"
#include "template/TemplateReader.h"
#include "template/TemplateSchema.h"

namespace invoiceprint {
namespace lint {

// Works on the text of one entry, as "12,1B 61 01": the part before the first comma is the row,
// the rest the hexadecimal text. An empty value is an unused entry and gets no finding. Without a
// comma, or with nothing before it, there is no row to judge, so the check ends there; later
// findings add up, and one entry can get several.
void Linter::CheckCommand(const OutlineKey &key) {
    const size_t comma = key.value.find(',');
    if (key.value.empty()) return;
    if (comma == std::string::npos || comma == 0) {
        Add(key.line, false, "the command " + Quote(key.key) +
                                 " is not of the form \"row,hex bytes\"; the entry is skipped");
        return;
    }
    const NumberReading row = ReadNumber(key.value.substr(0, comma));
    if (!row.digits || row.value < 1) {
        Add(key.line, false, "the command " + Quote(key.key) + " has no row number from 1 up; it is never inserted");
    }
    const std::string hex = key.value.substr(comma + 1);
    // Counts digits the way the pairing needs them: a "0x" prefix, blanks and commas fall away, so
    // "0x1B,0x40" has 4 digits. Without the skip the 0 of each prefix would count as a digit and
    // shift the pairs.
    size_t digits = 0;
    std::string stray;
    for (size_t i = 0; i < hex.size(); ++i) {
        const char c = hex[i];
        if (c == '0' && i + 1 < hex.size() && (hex[i + 1] == 'x' || hex[i + 1] == 'X')) {
            ++i;
            continue;
        }
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            ++digits;
        } else if (c != ' ' && c != ',') {
            stray += c;
        }
    }
    if (!stray.empty() || digits % 2 != 0) {
        // Said as the printer gets it: "1B 4G 01" is ESC @, a reset in the middle of the page.
        uint8_t bytes[kTemplateCommandByteLimit];
        // Goes in as the room in bytes[]; the loops below take it as the number of bytes decoded.
        int count = static_cast<int>(kTemplateCommandByteLimit);
        ParseHexBytes(hex.data(), static_cast<int>(hex.size()), bytes, count);
        std::string sent;
        for (int i = 0; i < count; ++i) sent += (i ? " " : "") + Hex(bytes[i]);
        std::string why = !stray.empty() ? "the characters " + Quote(stray) +
                                               " are not hexadecimal digits and are skipped, so the digits around "
                                               "them pair up differently"
                                         : "it has an odd number of hexadecimal digits and the last one is dropped";
        for (int i = 0; i + 1 < count; ++i) {
            if (bytes[i] == 0x1B && bytes[i + 1] == 0x40) why += "; ESC @ resets the printer in the middle of the page";
        }
        Add(key.line, true, "the command " + Quote(key.key) + " sends the bytes " + (sent.empty() ? "(none)" : sent) +
                                ": " + why);
    }
    // Judged by the digits of the whole text, not by the decoded bytes, since the buffer above
    // holds no more than the limit. 162 digits make 81 bytes and are reported, 160 make 80 and are
    // not.
    if (digits / 2 > kTemplateCommandByteLimit) {
        Add(key.line, false, "the command " + Quote(key.key) + " is " + std::to_string(digits / 2) +
                                 " bytes; more than 80 and the entry is skipped");
    }
}

// Compares the row of each command with two depths of the form: the row that any invoice reaches
// and the deepest row that a full one can reach. Up to the first a command is sure to be inserted,
// between the two it depends on the invoice, and past the second it is an error.
void Linter::CheckCommandRows(const InvoiceTemplate &invoice) {
    if (invoice.invoiceType != 0) return;
    int always = 0, possible = 0;
    for (int kind = 1; kind <= kInvoiceElementCount; ++kind) {
        const TemplateElement &e = invoice.elements[kind - 1];
        if ((e.col == 0 && e.row == 0) || kind == 9 || (kind == 1 && invoice.printCaptions == 0)) continue;
        // "行数" as a count of rows: 0 counts as 1, a negative number or one above 10 counts as 10.
        // An element on row 5 with 3 lines raises always to 6 and possible to 8.
        const int budget = e.lines < 1 || e.lines > 10 ? (e.lines == 0 ? 1 : 10) : e.lines;
        // The page counts the rows up to the end of each element: its row and those it fills.
        always = std::max(always, static_cast<int>(e.row) + 1);
        possible = std::max(possible, static_cast<int>(e.row) + budget);
    }
    const DetailArea &d = invoice.details;
    if (!(d.col == 0 && d.row == 0)) {
        // The item rows raise only possible, because their number differs from invoice to invoice.
        // Details on row 10 with 8 lines reach row 19.
        possible = std::max(possible, static_cast<int>(d.row) + static_cast<int>(d.maxLines) + 1);
    }
    const OutlineSection *commands = FindSection(0, "命令");
    for (int i = 0; i < kTemplateCommandCount; ++i) {
        const TemplateCommand &command = invoice.commands[i];
        // The text is measured with a bound, so an entry that fills its array without a terminator
        // is not read past its end.
        if (command.row <= always || strnlen(command.bytesText, sizeof command.bytesText) == 0) continue;
        const OutlineKey *key = commands != nullptr ? LibraryKey(*commands, CommandEntryKey(i + 1)) : nullptr;
        const int line = key != nullptr ? key->line : 0;
        const std::string name = "\"第" + std::to_string(i + 1) + "条\"";
        if (command.row > possible) {
            Add(line, true, "the command " + name + " goes before row " + std::to_string(command.row) +
                                ", but no invoice on this form reaches beyond row " + std::to_string(possible) +
                                ": every print stops with \"发票明细打印空间不足!\"");
        } else {
            Add(line, false, "the command " + name + " goes before row " + std::to_string(command.row) +
                                 ", but the form always reaches only row " + std::to_string(always) +
                                 ": an invoice whose texts end above it stops with \"发票明细打印空间不足!\"");
        }
    }
}

// The counterpart of CheckCommandRows for the other invoice types. One finding is enough for the
// whole section, so it stands at the first entry with a value and the loop ends there.
void Linter::CheckCommandsUse(const InvoiceTemplate &invoice) {
    if (invoice.invoiceType == 0) return;
    const OutlineSection *commands = FindSection(0, "命令");
    if (commands == nullptr) return;
    for (const OutlineKey &key : commands->keys) {
        if (!key.value.empty()) {
            Add(key.line, false, "command rows are inserted on fixed-length forms only (\"发票类型\" 0); this one is not sent");
            return;
        }
    }
}

}  // namespace lint
}  // namespace invoiceprint
