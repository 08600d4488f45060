// Turns a composed page into the byte stream the printer receives.
#ifndef INVOICEPRINT_ENGINE_PAGECOMPACTION_H
#define INVOICEPRINT_ENGINE_PAGECOMPACTION_H

#include <cstdint>

namespace invoiceprint {

// Rewrites in place the page of length bytes in buffer (rows of lineWidth + 2 bytes, then the
// layout's final NUL) into printer lines: each row loses its trailing spaces and ends with CR when
// it starts with a printer command byte (ESC, DLE, GS, FS), else with LF; a row of spaces alone
// becomes one space and LF. The bytes from the returned length up to length are zeroed.
// Returns the number of bytes to send (0 for no rows, also when lineWidth < 1 or length < 1).
// The caller guarantees buffer holds length bytes; nothing outside them is touched.
int CompactPageLines(uint8_t *buffer, int length, int lineWidth);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_ENGINE_PAGECOMPACTION_H
