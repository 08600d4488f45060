// CElementCursor: the rows one printed element of a page takes, for the invoice's elements and the
// summary report's alike. It starts an element on its first row, moves down the page through the
// page's bookkeeping (so the row limit and the page end are checked in one place), places pieces
// of text on a row, and tells how many rows the element added.
//
// Results are 0 or the page's failure codes (kResult...): Advance and Start as AdvanceRow gives
// them, Place kResultNoMessage for a piece the text operations refuse. The cursor borrows the
// template, the rows and the bookkeeping; it lives while one element is laid out.
#ifndef INVOICEPRINT_LAYOUT_ELEMENTCURSOR_H
#define INVOICEPRINT_LAYOUT_ELEMENTCURSOR_H

#include <cstdint>

#include "layout/PageModel.h"

namespace invoiceprint {

class CElementCursor {
public:
    CElementCursor(const PrintTemplate &config, const PageRows &rows, int rowCount, LayoutState &state)
        : config_(config), rows_(rows), rowCount_(rowCount), state_(state), linesAtStart_(state.linesUsed) {}

    // The rows by which the page grew since the element started.
    int Added() const { return state_.linesUsed - linesAtStart_; }

    // Sets row to the first row of an element the template puts on templateRow, and takes it.
    int Start(int32_t &row, uint32_t templateRow) {
        row = ElementStartRow(config_, state_, templateRow);
        return Advance(row, 0);
    }

    // Moves row by delta rows (0 takes the row it stands on).
    int Advance(int32_t &row, int32_t delta) { return AdvanceRow(config_, state_, row, delta, rowCount_, false); }

    // Places length bytes of text on row from column start, aligned within end.
    int Place(int32_t row, int end, int start, const char *text, int length, int align) {
        return PlaceText(rows_.Row(row), end, start, text, length, align) < 0 ? kResultNoMessage : 0;
    }

    const PrintTemplate &config() const { return config_; }
    int rowCount() const { return rowCount_; }
    LayoutState &state() const { return state_; }

private:
    const PrintTemplate &config_;
    const PageRows &rows_;
    int rowCount_;
    LayoutState &state_;
    int32_t linesAtStart_;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_LAYOUT_ELEMENTCURSOR_H
