// CBillPrinter's device side: opening, probing and closing the output, and the send primitives.
#include "engine/BillPrinter.h"

#include <new>

#include "engine/SerialChannel.h"
#include "platform/Env.h"
#include "platform/TcpAddress.h"

namespace invoiceprint {
namespace {

constexpr uint32_t kBaudRate = 9600;
constexpr uint8_t kDataBits = 8;
// The printer's answers are read with bounds of their own (JobConfirmation.cpp); the write
// time-out lets a stalled printer fail a send instead of hanging it.
constexpr SerialTimeouts kPortTimeouts = {100, 60000, 10000, 10, 5000};

}  // namespace

CBillPrinter::CBillPrinter(Env *environment) : env(environment != nullptr ? environment : Env::Default()) {}

CBillPrinter::~CBillPrinter() {
    templateLoaded = 0;
    CloseDevice();
}

int CBillPrinter::OpenDevice(const std::string &name) {
    deviceErrorText.clear();
    const int opened = OpenNamedDevice(name);
    if (opened != 1 && deviceErrorText.empty()) KeepOpenFailure(name);
    return opened;
}

void CBillPrinter::KeepOpenFailure(const std::string &name) {
    const DeviceDiagnosis diagnosis = env->DiagnoseDevice(name);
    // The seam looked again and the device opened: whatever refused it is gone by now.
    deviceErrorText = diagnosis.opens || diagnosis.reason.empty()
                          ? "the open failed, though the device opens now (was it busy a moment ago?)"
                          : diagnosis.reason;
}

int CBillPrinter::OpenNamedDevice(const std::string &name) {
    openedDeviceName = name;
    // The name is resolved here, once: the probe, the stream and the serial channel all take the
    // system path it gives.
    ResolvedDevice device = ResolveDeviceName(name);
    openedDevicePath = std::move(device.path);
    const DeviceKind kind = device.kind;
    if (kind == DeviceNone) return 0;
    // The engine holds one device at a time, so one of the other kind goes first; otherwise a
    // later CloseDevice would close only the new one and leave the old one held.
    if (kind == DeviceStream) serialChannel.reset();
    if (kind == DeviceSerial) deviceStream.reset();
    deviceKind = kind;

    if (kind == DeviceStream) {
        if (deviceStream) return 1;
        // A network printer's probe would be a connection of its own, and a printer that takes
        // one connection at a time (as many do, and serial-to-network adapters) would give it the
        // one the job needs: there the stream's own connect is the probe.
        if (!IsTcpDevicePath(openedDevicePath) && !ProbeOpenedPath()) return 0;
        return env->OpenStream(openedDevicePath, &deviceStream).ok() ? 1 : 0;
    }

    if (!serialChannel) {
        serialChannel.reset(new (std::nothrow) CSerialChannel(env));
        if (!serialChannel) return 0;
    }
    return OpenSerialPort();
}

int CBillPrinter::OpenSerialPort() {
    if (serialChannel->IsOpen()) serialChannel->Close();
    // Each step needs the one before; the first refusal ends the open (a port whose settings were
    // refused stays open, as the channel leaves it).
    PlatformStatus status = serialChannel->Open(openedDevicePath, kBaudRate, ParityNone, kDataBits, StopBitsOne, FlowNone);
    if (status.ok()) status = serialChannel->SetTimeouts(kPortTimeouts);
    if (status.ok()) status = serialChannel->ClearReceiveBuffer();
    if (status.ok()) status = serialChannel->ClearTransmitBuffer();
    if (!status.ok() && serialChannel->IsOpen()) {
        // The engine holds the port itself now, so looking at it again finds it busy, unless it
        // is plainly no port at all: then the step that refused says why.
        const DeviceDiagnosis diagnosis = env->DiagnoseDevice(openedDeviceName);
        if (!diagnosis.opens && !diagnosis.busy) {
            deviceErrorText = diagnosis.reason;
            return 0;
        }
        deviceErrorText = ShownDevicePath(openedDeviceName, openedDevicePath) +
                          " does not take the serial settings (" + env->ErrorText(status.systemCode) +
                          "): is it a serial port? A printer on another kind of device is named LPT:PATH";
    }
    return status.ok() ? 1 : 0;
}

int CBillPrinter::ProbeDevice() {
    deviceErrorText.clear();
    if (ProbeOpenedPath() == 1) return 1;
    if (openedDeviceName.empty()) {
        deviceErrorText = "no device to probe: the probe looks at the device of the last open, and none is open";
    } else {
        KeepOpenFailure(openedDeviceName);
    }
    return 0;
}

int CBillPrinter::ProbeOpenedPath() {
    if (openedDevicePath.empty()) return 0;
    return env->ProbeDevice(openedDevicePath).ok() ? 1 : 0;
}

void CBillPrinter::CloseDevice() {
    if (deviceKind == DeviceStream) deviceStream.reset();
    if (deviceKind == DeviceSerial && serialChannel) {
        serialChannel->Close();
        serialChannel.reset();
    }
    deviceStream.reset();
    openedDeviceName.clear();
    openedDevicePath.clear();
}

int CBillPrinter::IsOpen() const {
    switch (deviceKind) {
    case DeviceStream: return deviceStream ? 1 : 0;
    case DeviceSerial: return serialChannel && serialChannel->IsOpen() ? 1 : 0;
    default: return 0;
    }
}

int CBillPrinter::SendBytes(const void *data, int length) {
    if (!IsOpen()) return 0;
    if (deviceKind == DeviceSerial) {
        // Whatever a previous failed send left in the driver must not reach the printer in front
        // of this command.
        if (!serialChannel->ClearReceiveBuffer().ok() || !serialChannel->ClearTransmitBuffer().ok()) return 0;
    }
    return WriteToDevice(data, length, false);
}

int CBillPrinter::FlushDevice() {
    if (deviceKind == DeviceStream) return deviceStream && deviceStream->Flush().ok() ? 1 : 0;
    if (deviceKind == DeviceSerial) return serialChannel && serialChannel->Flush().ok() ? 1 : 0;
    return 0;
}

void CBillPrinter::PaceDevice(uint32_t ms) {
    if (deviceKind == DeviceStream && deviceStream && !deviceStream->NeedsPacing()) return;
    env->Pause(ms);
}

int CBillPrinter::WriteToDevice(const void *data, int length, bool clearBuffersOnShort) {
    if (length < 0 || (data == nullptr && length > 0)) return 0;
    if (deviceKind == DeviceStream) {
        if (!deviceStream) return 0;
        size_t written = 0;
        const bool wrote = deviceStream->Write(data, static_cast<size_t>(length), &written).ok();
        const bool flushed = deviceStream->Flush().ok();
        unconfirmedBytes += written;
        return wrote && written == static_cast<size_t>(length) && flushed ? 1 : 0;
    }
    if (deviceKind != DeviceSerial || !serialChannel || !serialChannel->IsOpen()) return 0;
    uint32_t written = 0;
    const bool wrote = serialChannel->Write(data, static_cast<uint32_t>(length), &written).ok();
    unconfirmedBytes += written;
    if (!wrote) return 0;
    if (written < static_cast<uint32_t>(length)) {
        // Whatever is left in the driver would otherwise reach the printer in front of the next
        // send; the send has failed either way.
        if (clearBuffersOnShort && serialChannel->ClearReceiveBuffer().ok()) serialChannel->ClearTransmitBuffer();
        return 0;
    }
    return serialChannel->Flush().ok() ? 1 : 0;
}

}  // namespace invoiceprint
