// CIconvConverter: one iconv descriptor between two encodings, owned and closed with the object.
// The one converter of the POSIX side: the library's GBK / UTF-8 conversions and the tools' are
// built on it. Not for use from two threads at once.
#ifndef INVOICEPRINT_PLATFORM_POSIX_POSIXTEXTCONVERTER_H
#define INVOICEPRINT_PLATFORM_POSIX_POSIXTEXTCONVERTER_H

#include <cstddef>
#include <string>

namespace invoiceprint {

class CIconvConverter {
public:
    // to and from are iconv's encoding names ("GBK", "UTF-8", "UTF-32LE").
    CIconvConverter(const char *to, const char *from);
    ~CIconvConverter();
    CIconvConverter(const CIconvConverter &) = delete;
    CIconvConverter &operator=(const CIconvConverter &) = delete;

    // False when this system's iconv cannot convert between the two.
    bool Valid() const;

    // Converts as much of the length bytes at in as it can, from the initial shift state, and
    // appends the result to *out. Returns the number of input bytes converted; *stopErrno is 0
    // when all of them were, else the errno of the stop (EILSEQ for a byte sequence that is no
    // character or has no code in the target, EINVAL for one cut off at the end).
    size_t Convert(const char *in, size_t length, std::string *out, int *stopErrno);

private:
    void *cd_;  // the iconv_t
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_POSIX_POSIXTEXTCONVERTER_H
