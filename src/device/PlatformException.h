// The small object and exception base that the serial channel's exception derives from: a
// run-time class name (with its base chain, for IsKindOf), a serialize that subclasses may give
// meaning, and a message lookup. Exceptions of this family never leave the engine.
#ifndef INVOICEPRINT_DEVICE_PLATFORMEXCEPTION_H
#define INVOICEPRINT_DEVICE_PLATFORMEXCEPTION_H

#include <cstdint>
#include <exception>
#include <string>

namespace invoiceprint {

// Run-time class information: a name and the class it derives from (null at the root).
struct CRuntimeClass {
    const char *className;
    const CRuntimeClass *baseClass;
    bool IsDerivedFrom(const CRuntimeClass *other) const;
};

// A sink for object serialization. The library persists nothing; it is here so the slot exists.
class CArchive {
public:
    std::string bytes;
};

class CPlatformObject {
public:
    static const CRuntimeClass classCPlatformObject;
    virtual const CRuntimeClass *GetRuntimeClass() const;
    virtual ~CPlatformObject() = default;
    virtual void Serialize(CArchive &archive);
    bool IsKindOf(const CRuntimeClass *cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
};

class CPlatformException : public CPlatformObject, public std::exception {
public:
    static const CRuntimeClass classCPlatformException;
    const CRuntimeClass *GetRuntimeClass() const override;
    // Copies the exception's message into buffer (size bytes, always NUL-terminated when size >
    // 0) and stores 0 in *helpContext when given. 1 when there was a message, else 0. The base
    // has none.
    virtual int GetErrorMessage(char *buffer, uint32_t size, uint32_t *helpContext) const;
    const char *what() const noexcept override { return GetRuntimeClass()->className; }
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_DEVICE_PLATFORMEXCEPTION_H
