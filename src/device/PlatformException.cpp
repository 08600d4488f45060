/*
 * Answers run-time type questions by walking a chain of static class descriptors, which the
 * virtual GetRuntimeClass enters at the object's own class.
 */
#include "device/PlatformException.h"

#include <cstring>

namespace invoiceprint {

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass *other) const {
    // Descriptors are compared by address, not by name. The walk starts at this, so a class counts
    // as derived from itself, and a null other gives false because the loop ends before comparing
    // null.
    for (const CRuntimeClass *cls = this; cls != nullptr; cls = cls->baseClass) {
        if (cls == other) return true;
    }
    return false;
}

const CRuntimeClass CPlatformObject::classCPlatformObject = {"CPlatformObject", nullptr};
const CRuntimeClass CPlatformException::classCPlatformException = {"CPlatformException",
                                                                   &CPlatformObject::classCPlatformObject};

const CRuntimeClass *CPlatformObject::GetRuntimeClass() const { return &classCPlatformObject; }

void CPlatformObject::Serialize(CArchive &) {}

const CRuntimeClass *CPlatformException::GetRuntimeClass() const { return &classCPlatformException; }

int CPlatformException::GetErrorMessage(char *buffer, uint32_t size, uint32_t *helpContext) const {
    if (helpContext != nullptr) *helpContext = 0;
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
}

}  // namespace invoiceprint
