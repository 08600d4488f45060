/*
 * Converts text through one iconv descriptor, reset to its initial state at the start of each
 * Convert so an earlier stop leaves nothing behind.
 */
#include "platform/posix/PosixTextConverter.h"

#include <iconv.h>

#include <cerrno>

namespace invoiceprint {

namespace {

iconv_t Descriptor(void *cd) { return static_cast<iconv_t>(cd); }

// iconv_open reports failure as -1, not null, so a null test would miss it.
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

}  // namespace

CIconvConverter::CIconvConverter(const char *to, const char *from) : cd_(::iconv_open(to, from)) {}

CIconvConverter::~CIconvConverter() {
    if (Valid()) ::iconv_close(Descriptor(cd_));
}

bool CIconvConverter::Valid() const { return Descriptor(cd_) != kNoDescriptor; }

size_t CIconvConverter::Convert(const char *in, size_t length, std::string *out, int *stopErrno) {
    *stopErrno = 0;
    if (!Valid()) {
        *stopErrno = EBADF;
        return 0;
    }
    ::iconv(Descriptor(cd_), nullptr, nullptr, nullptr, nullptr);
    char *inPtr = const_cast<char *>(in);
    size_t inLeft = length;
    char chunk[256];
    while (inLeft > 0) {
        char *outPtr = chunk;
        size_t outLeft = sizeof chunk;
        // Even on failure iconv moves inPtr and inLeft past what it converted, so the next pass
        // resumes there.
        const size_t result = ::iconv(Descriptor(cd_), &inPtr, &inLeft, &outPtr, &outLeft);
        // Saved before anything else can change it.
        const int saved = errno;
        out->append(chunk, sizeof chunk - outLeft);
        if (result != static_cast<size_t>(-1)) continue;
        // The chunk was full: what it held is kept, and the rest follows.
        if (saved == E2BIG) continue;
        *stopErrno = saved;
        break;
    }
    // For "ab" and then an invalid byte, inLeft stays 1 of 3, giving 2, that byte's offset.
    return length - inLeft;
}

}  // namespace invoiceprint
