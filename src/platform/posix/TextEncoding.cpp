#include "platform/TextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace invoiceprint {
namespace {

// An iconv descriptor that closes itself.
class Converter {
public:
    Converter(const char *to, const char *from) : cd_(::iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) ::iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts text into *out. A character that cannot be converted is replaced by '?' when
    // lenient, else the conversion stops and returns false.
    bool Convert(const char *text, std::string *out, bool lenient) {
        char *in = const_cast<char *>(text);
        size_t inLeft = std::strlen(text);
        char chunk[256];
        while (inLeft > 0) {
            char *dst = chunk;
            size_t dstLeft = sizeof chunk;
            size_t result = ::iconv(cd_, &in, &inLeft, &dst, &dstLeft);
            int error = errno;
            out->append(chunk, static_cast<size_t>(dst - chunk));
            if (result != static_cast<size_t>(-1)) continue;
            if (error == E2BIG) continue;
            if (!lenient) return false;
            // An invalid or cut-off character: show it as '?' and go on after its first byte.
            out->push_back('?');
            ++in;
            --inLeft;
        }
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::string GbkToUtf8(const char *gbkText) {
    std::string out;
    if (gbkText == nullptr) return out;
    Converter converter("UTF-8", "GBK");
    if (!converter.ok()) return gbkText;
    converter.Convert(gbkText, &out, true);
    return out;
}

bool Utf8ToGbk(const char *utf8Text, std::string *gbk) {
    gbk->clear();
    if (utf8Text == nullptr) return false;
    Converter converter("GBK", "UTF-8");
    if (!converter.ok()) return false;
    if (converter.Convert(utf8Text, gbk, false)) return true;
    gbk->clear();
    return false;
}

bool Utf8PathToHostPath(const char *utf8Path, std::string *path) {
    path->clear();
    if (utf8Path == nullptr) return false;
    // File names are bytes here: a UTF-8 name is the name the system holds.
    path->assign(utf8Path);
    return true;
}

}  // namespace invoiceprint
