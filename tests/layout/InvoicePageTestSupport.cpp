/*
 * Composes an invoice with the process-wide template into a buffer that is followed by 64 bytes of
 * 0xEE, and reports each of those bytes that the layout changed. The caller gets the length or the
 * negative failure code in result, and the page without its closing NUL only when the length is
 * positive.
 */
#include <gtest/gtest.h>

#include "layout/InvoicePage.h"
#include "layout/InvoicePageFixtures.h"

namespace invoiceprint {
namespace test {

ComposedPage ComposeGuarded(const InvoiceRecord &record, int length, uint8_t insertCommands) {
    constexpr size_t kGuard = 64;
    std::vector<uint8_t> buffer(static_cast<size_t>(length) + kGuard, 0xEE);
    std::fill(buffer.begin(), buffer.begin() + length, 0);
    ComposedPage page;
    page.lineWidth = TheTemplate().invoice.lineWidth;
    const PageLayout composed = ComposeInvoicePage(TheTemplate(), record, buffer.data(), length, insertCommands);
    page.result = composed.ok() ? composed.length : static_cast<int>(composed.failure);
    for (size_t i = static_cast<size_t>(length); i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], 0xEE) << "written past the buffer at " << i;
    }
    if (page.result > 0) {
        page.bytes.assign(reinterpret_cast<const char *>(buffer.data()), static_cast<size_t>(page.result - 1));
        EXPECT_EQ(buffer[static_cast<size_t>(page.result - 1)], 0);
    }
    return page;
}

}  // namespace test
}  // namespace invoiceprint
