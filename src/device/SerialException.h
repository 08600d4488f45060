// CVarnelSerialException: a system refusal reported by the serial channel, with the system's
// error code (an errno value on POSIX). Raised only by CSerialChannel; caught by CBillPrinter.
#ifndef INVOICEPRINT_DEVICE_SERIALEXCEPTION_H
#define INVOICEPRINT_DEVICE_SERIALEXCEPTION_H

#include <cstdint>

#include "device/PlatformException.h"

namespace invoiceprint {

class Env;

class CVarnelSerialException : public CPlatformException {
public:
    static const CRuntimeClass classCVarnelSerialException;

    // env gives the error texts; it is borrowed and must outlive the exception (null means
    // Env::Default()).
    explicit CVarnelSerialException(uint32_t errorCode, Env *env = nullptr);

    const CRuntimeClass *GetRuntimeClass() const override;
    // Does nothing: the exception is never persisted.
    void Serialize(CArchive &archive) override;
    // Returns 0 for a null buffer or a size of 0, leaving the buffer untouched. Otherwise stores
    // 0 in *helpContext when given, and when the system has a text for the code copies at most
    // size - 2 bytes of it, NUL-terminated and with buffer[size - 1] = NUL, and returns 1; with
    // no text it stores an empty text and returns 0.
    int GetErrorMessage(char *buffer, uint32_t size, uint32_t *helpContext) const override;

    uint32_t errorCode() const { return errorCode_; }

private:
    uint32_t errorCode_;
    Env *env_;
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DEVICE_SERIALEXCEPTION_H
