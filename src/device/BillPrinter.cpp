// STUB: replaced by the device-side work.
#include "device/BillPrinter.h"

#include "device/SerialChannel.h"
#include "platform/Env.h"

namespace invoiceprint {
CBillPrinter::CBillPrinter(Env *env) : env_(env ? env : Env::Default()) {}
CBillPrinter::~CBillPrinter() = default;
int CBillPrinter::OpenDevice(const std::string &) { return 0; }
void CBillPrinter::CloseDevice() {}
int CBillPrinter::IsOpen() const { return 0; }
int CBillPrinter::ProbeDevice() { return 0; }
int CBillPrinter::SendBytes(const void *, int) { return 0; }
int CBillPrinter::OpenSerialPort() { return 0; }
int CBillPrinter::WriteToDevice(const void *, int, bool) { return 0; }
}  // namespace invoiceprint
