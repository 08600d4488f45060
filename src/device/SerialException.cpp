/*
 * Carries a system error code and looks up its text through the borrowed env only when
 * GetErrorMessage asks for it.
 */
#include "device/SerialException.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Env.h"

namespace invoiceprint {

const CRuntimeClass CVarnelSerialException::classCVarnelSerialException = {
    "CVarnelSerialException", &CPlatformException::classCPlatformException};

CVarnelSerialException::CVarnelSerialException(uint32_t errorCode, Env *env)
    : errorCode_(errorCode), env_(env != nullptr ? env : Env::Default()) {}

const CRuntimeClass *CVarnelSerialException::GetRuntimeClass() const { return &classCVarnelSerialException; }

void CVarnelSerialException::Serialize(CArchive &) {}

int CVarnelSerialException::GetErrorMessage(char *buffer, uint32_t size, uint32_t *helpContext) const {
    // This return comes before helpContext is stored, so the caller's value stays unchanged too.
    if (buffer == nullptr || size == 0) return 0;
    if (helpContext != nullptr) *helpContext = 0;
    std::string text = env_->ErrorText(errorCode_);
    if (text.empty()) {
        buffer[0] = '\0';
        return 0;
    }
    // One byte fewer than the buffer could hold is copied, which is what callers sized for.
    size_t copied = size >= 2 ? std::min<size_t>(text.size(), size - 2) : 0;
    // With size 10 and a 20-byte text, 8 bytes are copied and NULs go to indexes 8 and 9. With
    // size 1 nothing is copied and both NULs land on index 0.
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    buffer[size - 1] = '\0';
    return 1;
}

}  // namespace invoiceprint
