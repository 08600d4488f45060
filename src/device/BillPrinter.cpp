// CBillPrinter's device side: opening, probing and closing the output, and the send primitives.
#include "device/BillPrinter.h"

#include <new>

#include "device/SerialChannel.h"
#include "device/SerialException.h"
#include "platform/Env.h"

namespace invoiceprint {
namespace {

constexpr uint32_t kBaudRate = 9600;
constexpr uint8_t kDataBits = 8;
// Reads never happen; the write time-out lets a stalled printer fail a send instead of hanging it.
constexpr SerialTimeouts kPortTimeouts = {100, 60000, 10000, 10, 5000};

bool HasPrefix(const std::string &name, const char *prefix) { return name.compare(0, 3, prefix) == 0; }

}  // namespace

CBillPrinter::CBillPrinter(Env *env) : env_(env != nullptr ? env : Env::Default()) {}

CBillPrinter::~CBillPrinter() {
    templateLoaded = 0;
    CloseDevice();
}

int CBillPrinter::OpenDevice(const std::string &name) {
    openedDeviceName = name;
    DeviceKind kind;
    if (HasPrefix(name, "COM")) {
        kind = DeviceSerial;
    } else if (HasPrefix(name, "LPT")) {
        kind = DeviceStream;
    } else {
        return 0;
    }
    // The engine holds one device at a time, so one of the other kind goes first; otherwise a
    // later CloseDevice would close only the new one and leave the old one held.
    if (kind == DeviceStream) serialChannel.reset();
    if (kind == DeviceSerial) deviceStream.reset();
    deviceKind = kind;

    if (kind == DeviceStream) {
        if (deviceStream) return 1;
        if (!ProbeDevice()) return 0;
        std::string path;
        if (!MapDeviceName(openedDeviceName, &path)) return 0;
        deviceStream = env_->OpenStream(path);
        return deviceStream ? 1 : 0;
    }

    if (!serialChannel) {
        serialChannel.reset(new (std::nothrow) CSerialChannel(env_));
        if (!serialChannel) return 0;
    }
    return OpenSerialPort();
}

int CBillPrinter::OpenSerialPort() {
    try {
        if (serialChannel->IsOpen()) serialChannel->Close();
        serialChannel->Open(openedDeviceName, kBaudRate, ParityNone, kDataBits, StopBitsOne, FlowNone);
        serialChannel->SetTimeouts(kPortTimeouts);
        serialChannel->ClearReceiveBuffer();
        serialChannel->ClearTransmitBuffer();
        return 1;
    } catch (const CVarnelSerialException &) {
        return 0;
    }
}

int CBillPrinter::ProbeDevice() {
    std::string path;
    if (!MapDeviceName(openedDeviceName, &path)) return 0;
    return env_->ProbeDevice(path) ? 1 : 0;
}

void CBillPrinter::CloseDevice() {
    if (deviceKind == DeviceStream) deviceStream.reset();
    if (deviceKind == DeviceSerial && serialChannel) {
        serialChannel->Close();
        serialChannel.reset();
    }
    deviceStream.reset();
    openedDeviceName.clear();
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
        try {
            serialChannel->ClearReceiveBuffer();
            serialChannel->ClearTransmitBuffer();
        } catch (const CVarnelSerialException &) {
            return 0;
        }
    }
    return WriteToDevice(data, length, false);
}

int CBillPrinter::WriteToDevice(const void *data, int length, bool clearBuffersOnShort) {
    if (length < 0 || (data == nullptr && length > 0)) return 0;
    if (deviceKind == DeviceStream) {
        if (!deviceStream) return 0;
        size_t written = deviceStream->Write(data, static_cast<size_t>(length));
        bool flushed = deviceStream->Flush();
        return written == static_cast<size_t>(length) && flushed ? 1 : 0;
    }
    if (deviceKind != DeviceSerial || !serialChannel || !serialChannel->IsOpen()) return 0;
    try {
        uint32_t written = serialChannel->Write(data, static_cast<uint32_t>(length));
        if (written < static_cast<uint32_t>(length)) {
            if (clearBuffersOnShort) {
                serialChannel->ClearReceiveBuffer();
                serialChannel->ClearTransmitBuffer();
            }
            return 0;
        }
        serialChannel->Flush();
        return 1;
    } catch (const CVarnelSerialException &) {
        return 0;
    }
}

}  // namespace invoiceprint
