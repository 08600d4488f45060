// STUB: replaced by the printer command work.
#include "device/BillPrinter.h"

namespace invoiceprint {
// These return 0 without reading their arguments or sending anything, so a null text or a negative
// count makes no difference and the device state stays as it was.
int CBillPrinter::InitializePrinter() { return 0; }
int CBillPrinter::SendJobPreamble() { return 0; }
int CBillPrinter::FeedAndCut() { return 0; }
int CBillPrinter::FeedBeforeTear() { return 0; }
int CBillPrinter::FeedLines(int) { return 0; }
int CBillPrinter::ReverseFeedLines(int) { return 0; }
int CBillPrinter::ReverseFeedTearOffset() { return 0; }
int CBillPrinter::FeedDots(int) { return 0; }
int CBillPrinter::PrintLineRepeated(const char *, int) { return 0; }
}  // namespace invoiceprint
