// Why a device did not open, for C++ hosts: the exported InvoicePrintGetDeviceErrorText beside
// CreateInvoicePrint, and the object's copy of the engine's text, in GBK and UTF-8, that it and
// the C interface return.
#include <algorithm>

#include "api/InvoicePrintObject.h"
#include "platform/Export.h"
#include "platform/TextEncoding.h"

namespace invoiceprint {
namespace {

// The length of the UTF-8 sequence that starts with lead; 1 for a byte that starts none, so a
// stray byte is passed over alone.
size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// UTF-8 as GBK, character by character: a path may hold a character GBK cannot, and the rest of
// the reason is still worth reading.
std::string Utf8ToGbkLossy(const std::string &utf8) {
    std::string whole;
    if (Utf8ToGbk(utf8.c_str(), &whole)) return whole;
    std::string gbk;
    for (size_t i = 0; i < utf8.size();) {
        const size_t length = std::min(SequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        std::string one;
        gbk += Utf8ToGbk(utf8.substr(i, length).c_str(), &one) ? one : "?";
        i += length;
    }
    return gbk;
}

}  // namespace

void CInvoicePrint::KeepDeviceError() {
    std::string gbk = Utf8ToGbkLossy(engine->DeviceErrorText());
    const std::lock_guard<std::mutex> hold(deviceErrorLock);
    deviceErrorUtf8 = engine->DeviceErrorText();
    deviceErrorGbk = std::move(gbk);
}

const char *CInvoicePrint::DeviceErrorText() {
    const std::lock_guard<std::mutex> hold(deviceErrorLock);
    return deviceErrorGbk.c_str();
}

const char *CInvoicePrint::DeviceErrorTextUtf8() {
    const std::lock_guard<std::mutex> hold(deviceErrorLock);
    return deviceErrorUtf8.c_str();
}

}  // namespace invoiceprint

extern "C" INVOICEPRINT_EXPORT const char *InvoicePrintGetDeviceErrorText(IInvoicePrint *printer) {
    if (printer == nullptr) return "";
    return invoiceprint::GuardHostCall<const char *>(
        "", [&] { return static_cast<invoiceprint::CInvoicePrint *>(printer)->DeviceErrorText(); });
}
