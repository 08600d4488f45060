/*
 * Lays simulated paper out as text, working in byte columns across and motion units down. For a
 * form RenderPaperText writes a header, the settings, notes, a two-line ruler and the rows; the
 * unknown byte runs follow after the last form. The row texts come from FormRowTexts, which lets
 * RowCells settle overprinting cell by cell and joins what remains.
 */
#include "TextRenderer.h"

#include <algorithm>

#include <cstdio>

#include "EscPosDecoder.h"
#include "GbkText.h"

namespace invoiceprint {
namespace {

// A row as cells by byte column: each cell holds the text shown there, the second half of a
// two-byte character an empty string. Later glyphs cover earlier ones, as ink does.
std::vector<std::string> RowCells(const PrintedRow &row) {
    // cells and owner grow together and share their index; owner is -1 where no character stands.
    std::vector<std::string> cells;
    std::vector<int> owner;  // column where the character covering a cell starts
    for (const PrintedGlyph &g : row.glyphs) {
        const int end = g.column + static_cast<int>(g.gbk.size());
        if (static_cast<int>(cells.size()) < end) {
            cells.resize(end, " ");
            owner.resize(end, -1);
        }
        if (g.gbk == " ") continue;  // a space puts no ink on the paper: it covers nothing
        for (int c = g.column; c < end; ++c) {
            // With a two-byte character at columns 4 and 5, an "A" at column 5 finds owner 4,
            // blanks both columns and then takes 5, so column 4 stays a space. Replacing one half
            // alone would change the line's width and shift everything after it.
            const int old = owner[c];
            if (old >= 0) {
                // Clear whatever is left of the character being overprinted.
                for (int k = old; k < static_cast<int>(cells.size()) && owner[k] == old; ++k) {
                    cells[k] = " ";
                    owner[k] = -1;
                }
            }
        }
        cells[g.column] = GbkCharToUtf8(g.gbk);
        owner[g.column] = g.column;
        for (int c = g.column + 1; c < end; ++c) {
            cells[c].clear();
            owner[c] = g.column;
        }
    }
    return cells;
}

// A text of spaces alone becomes empty.
std::string Trimmed(std::string text) {
    const size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// Builds the tens row or the units row, columns counted from 0. A tens digit stands at every tenth
// column and wraps after 90: column 120 shows 12 % 10 = 2.
std::string Ruler(int columns, bool tens) {
    std::string out;
    for (int c = 0; c < columns; ++c) {
        if (tens) {
            out += c % 10 == 0 ? static_cast<char>('0' + (c / 10) % 10) : ' ';
        } else {
            out += static_cast<char>('0' + c % 10);
        }
    }
    return Trimmed(out);
}

// Returns two lines without a final newline, which the caller adds.
std::string SettingsLine(const FormSettings &s) {
    std::string out = "line spacing " + std::to_string(s.lineSpacing > 0 ? s.lineSpacing : kDefaultLineSpacing);
    if (s.lineSpacing == 0) out += " (default)";
    out += ", hanzi spacing " + std::to_string(s.hanziLeft) + "+" + std::to_string(s.hanziRight);
    out += ", print mode " + std::to_string(s.printMode);
    // A number absent from the map reads "unset", which keeps it apart from one set to 0.
    const auto extended = [&s](int m) {
        const auto it = s.extended.find(m);
        return it == s.extended.end() ? std::string("unset") : std::to_string(it->second);
    };
    out += "\nblack mark " + extended(7) + ", direction " + extended(6) + ", ESC N 8 " + extended(8) +
           ", ESC N 4 " + extended(4);
    if (s.headMarkSet) {
        out += ", print start +" + std::to_string(s.headMarkAmount) + " (m " + std::to_string(s.headMarkDirection) + ")";
    }
    if (s.tearMarkSet) {
        out += ", cut position +" + std::to_string(s.tearMarkAmount) + " (m " + std::to_string(s.tearMarkDirection) + ")";
    }
    return out;
}

}  // namespace

// Gives one line per row in the order of form.rows, blank ones included, because RenderPaperText
// pairs lines and rows by index.
std::vector<std::string> FormRowTexts(const Form &form) {
    std::vector<std::string> lines;
    for (const PrintedRow &row : form.rows) {
        std::string line;
        for (const std::string &cell : RowCells(row)) line += cell;
        lines.push_back(Trimmed(line));
    }
    return lines;
}

std::string RenderPaperText(const Paper &paper) {
    std::string out;
    char label[32];
    // The forms kept may be a part of the stream's (view --forms); they are numbered among all.
    const size_t count = std::max(static_cast<size_t>(paper.formCount), paper.forms.size());
    // Stays out when forms exist but a range excluded them: formCount is above 0 then, and the
    // view command reports the empty range itself.
    if (count == 0) out += "(nothing printed)\n";
    for (size_t i = 0; i < paper.forms.size(); ++i) {
        const Form &form = paper.forms[i];
        out += "=== form " + std::to_string(static_cast<size_t>(paper.firstForm) + i) + " of " + std::to_string(count) + ": " +
               std::to_string(form.length) + " units";
        out += form.cut ? ", then cut (feed " + std::to_string(form.cutFeed) + ")" : ", not cut";
        out += " ===\n" + SettingsLine(form.settings) + "\n";
        for (const std::string &note : form.notes) out += "note: " + note + "\n";
        const int columns = FormColumns(form);
        // "%6s |" and "%6d |" both give eight characters, so the ruler stands over the right
        // columns for positions of up to six digits.
        std::snprintf(label, sizeof label, "%6s |", "");
        out += label + Ruler(columns, true) + "\n";
        std::snprintf(label, sizeof label, "%6s |", "units");
        out += label + Ruler(columns, false) + "\n";
        const std::vector<std::string> texts = FormRowTexts(form);
        for (size_t r = 0; r < texts.size(); ++r) {
            std::snprintf(label, sizeof label, "%6d |", form.rows[r].y);
            out += label + texts[r] + "\n";
        }
        if (form.cut) out += "------------------------------------------------ cut\n";
    }
    for (const EscPosEvent &event : paper.unknown) out += DescribeUnknown(event) + "\n";
    return out;
}

}  // namespace invoiceprint
