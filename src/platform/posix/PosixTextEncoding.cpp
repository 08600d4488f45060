#include "platform/TextEncoding.h"

#include <cstring>

#include "platform/posix/PosixTextConverter.h"

namespace invoiceprint {
namespace {

// Converts the whole text into *out. A character that cannot be converted is replaced by '?' when
// lenient, else the conversion stops and returns false.
bool ConvertAll(CIconvConverter &converter, const char *text, std::string *out, bool lenient) {
    size_t offset = 0;
    const size_t length = std::strlen(text);
    while (offset < length) {
        int stop = 0;
        offset += converter.Convert(text + offset, length - offset, out, &stop);
        if (stop == 0) break;
        if (!lenient) return false;
        // An invalid or cut-off character: show it as '?' and go on after its first byte.
        out->push_back('?');
        ++offset;
    }
    return true;
}

}  // namespace

std::string GbkToUtf8(const char *gbkText) {
    std::string out;
    if (gbkText == nullptr) return out;
    CIconvConverter converter("UTF-8", "GBK");
    if (!converter.Valid()) return gbkText;
    ConvertAll(converter, gbkText, &out, true);
    return out;
}

bool Utf8ToGbk(const char *utf8Text, std::string *gbk) {
    gbk->clear();
    if (utf8Text == nullptr) return false;
    CIconvConverter converter("GBK", "UTF-8");
    if (!converter.Valid()) return false;
    if (ConvertAll(converter, utf8Text, gbk, false)) return true;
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
