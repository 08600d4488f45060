#include "api/InvoicePrintObject.h"

#include <new>

namespace invoiceprint {
namespace {

constexpr int kLastCommand = InvoicePrintReverseFeedLines;

const char *TextParam(intptr_t param) { return reinterpret_cast<const char *>(param); }
int LowByte(intptr_t param) { return static_cast<int>(static_cast<uint8_t>(param & 0xFF)); }

}  // namespace

CInvoicePrint *CInvoicePrint::Create(Env *env) noexcept {
    std::unique_ptr<CInvoicePrint> object(new (std::nothrow) CInvoicePrint());
    if (!object) return nullptr;
    object->engine.reset(new (std::nothrow) CBillPrinter(env));
    if (!object->engine) return nullptr;
    return object.release();
}

CInvoicePrint::~CInvoicePrint() = default;

// The error pair has a lock of its own, not the operation lock: a handler may read it while its
// print holds the operation lock, and another thread may read it during a long job.
const char *CInvoicePrint::GetErrorText() {
    const std::lock_guard<std::mutex> hold(errorLock);
    return errorText.c_str();
}

int CInvoicePrint::GetErrorCode() {
    const std::lock_guard<std::mutex> hold(errorLock);
    return errorCode;
}

void CInvoicePrint::Release() {
    // From inside a handler the object may be the one whose print is running.
    if (InsideHostHandler()) return;
    {
        // An operation another thread has under way finishes first.
        const std::lock_guard<std::mutex> hold(operationLock);
    }
    delete this;
}

void CInvoicePrint::SetError(int code, const char *text) {
    const std::lock_guard<std::mutex> hold(errorLock);
    errorCode = code;
    errorText = text != nullptr ? text : "";
}

int CInvoicePrint::IsCommandSupported(int code) { return code >= 0 && code <= kLastCommand ? 1 : 0; }

// The commands that read the template configuration hold it shared; the load replaces it; the
// device commands leave it alone, so a slow open (a network printer's connect) never holds up a
// load.
static CInvoicePrint::TemplateUse TemplateUseOf(int code) {
    switch (code) {
    case InvoicePrintLoadTemplate: return CInvoicePrint::TemplateUse::Replace;
    case InvoicePrintInitializePrinter:
    case InvoicePrintPrintLineRepeated:
    case InvoicePrintIsTemplateLoaded:
    case InvoicePrintReverseFeedTearOffset:
    case InvoicePrintFeedLines:
    case InvoicePrintReverseFeedLines: return CInvoicePrint::TemplateUse::Read;
    default: return CInvoicePrint::TemplateUse::None;
    }
}

int CInvoicePrint::ExecuteCommand(int code, intptr_t param1, int param2) {
    return RunLocked(TemplateUseOf(code), [&] { return RunCommand(code, param1, param2); });
}

int CInvoicePrint::RunCommand(int code, intptr_t param1, int param2) {
    switch (code) {
    case InvoicePrintSetDeviceName: {
        const char *name = TextParam(param1);
        requestedDeviceName = name != nullptr ? name : "";
        return 1;
    }
    case InvoicePrintOpenDevice: {
        const int opened = engine->OpenDevice(requestedDeviceName);
        KeepDeviceError();
        return opened;
    }
    case InvoicePrintCloseDevice: engine->CloseDevice(); return 1;
    case InvoicePrintIsOpen: return engine->IsOpen();
    case InvoicePrintInitializePrinter: return engine->InitializePrinter();
    case InvoicePrintProbeDevice: {
        const int usable = engine->ProbeDevice();
        KeepDeviceError();
        return usable;
    }
    case InvoicePrintPrintLineRepeated: return engine->PrintLineRepeated(TextParam(param1), param2);
    case InvoicePrintIsTemplateLoaded: return engine->IsTemplateLoaded();
    case InvoicePrintLoadTemplate: return engine->LoadTemplate(TextParam(param1));
    case InvoicePrintReverseFeedTearOffset: return engine->ReverseFeedTearOffset();
    case InvoicePrintFeedLines: return engine->FeedLines(LowByte(param1));
    case InvoicePrintReverseFeedLines: return engine->ReverseFeedLines(LowByte(param1));
    default: return 1;
    }
}

const char *CInvoicePrint::GetTemplateFilter() { return "*.ini"; }

int CInvoicePrint::Reserved1() { return 1; }

int CInvoicePrint::Reserved2() { return 1; }

int CInvoicePrint::SetConfirmMode(int mode) {
    if (mode != static_cast<int>(ConfirmMode::Off) && mode != static_cast<int>(ConfirmMode::On) &&
        mode != static_cast<int>(ConfirmMode::Auto)) {
        return 0;
    }
    return RunLocked(TemplateUse::None, [&] {
        engine->SetConfirmMode(static_cast<ConfirmMode>(mode));
        return 1;
    });
}

int CInvoicePrint::ConfirmModeSet() {
    return RunLocked(TemplateUse::None, [&] { return static_cast<int>(engine->GetConfirmMode()); });
}

int CInvoicePrint::LastJobOutcome() {
    return RunLocked(TemplateUse::None, [&] { return static_cast<int>(engine->LastJobOutcome()); });
}

int CInvoicePrint::QueryStatus(PrinterState *state) {
    *state = PrinterState();
    return RunLocked(TemplateUse::None, [&] { return engine->QueryStatus(state); });
}

}  // namespace invoiceprint
