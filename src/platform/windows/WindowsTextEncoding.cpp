// GBK and UTF-8 through the system's code page 936 and UTF-8 conversions, by way of UTF-16,
// whatever the system's own ANSI code page is.
#include <windows.h>

#include <cstring>

#include "platform/TextEncoding.h"
#include "platform/windows/WindowsTextConverter.h"  // kGbkCodePage, AppendWideAsUtf8

namespace invoiceprint {

std::string GbkToUtf8(const char *gbkText) {
    std::string out;
    if (gbkText == nullptr) return out;
    const size_t length = std::strlen(gbkText);
    // One character at a time, so a byte that starts no GBK character becomes '?' and the text
    // after it still shows.
    for (size_t i = 0; i < length;) {
        const unsigned char lead = static_cast<unsigned char>(gbkText[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        wchar_t wide[2];
        const int width = i + 1 < length ? 2 : 1;
        const int n = ::MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbkText + i, width, wide, 2);
        if (width == 2 && n > 0) {
            AppendWideAsUtf8(wide, n, &out);
            i += 2;
        } else {
            out.push_back('?');
            ++i;
        }
    }
    return out;
}

bool Utf8ToGbk(const char *utf8Text, std::string *gbk) {
    gbk->clear();
    if (utf8Text == nullptr) return false;
    const int length = static_cast<int>(std::strlen(utf8Text));
    if (length == 0) return true;
    const int wideSize = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Text, length, nullptr, 0);
    if (wideSize <= 0) return false;
    std::wstring wide(static_cast<size_t>(wideSize), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Text, length, &wide[0], wideSize);
    // A character GBK has no code for fails the whole text rather than becoming a look-alike.
    BOOL usedDefault = FALSE;
    const int size = ::WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.c_str(), wideSize, nullptr, 0,
                                           nullptr, &usedDefault);
    if (size <= 0 || usedDefault) return false;
    gbk->resize(static_cast<size_t>(size));
    ::WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.c_str(), wideSize, &(*gbk)[0], size, nullptr,
                          &usedDefault);
    if (usedDefault) {
        gbk->clear();
        return false;
    }
    return true;
}

bool Utf8PathToHostPath(const char *utf8Path, std::string *path) {
    // The plain form's paths are GBK here, so the UTF-8 form's become GBK too; a character GBK
    // cannot hold could not be named by the plain form either.
    if (utf8Path == nullptr) {
        path->clear();
        return false;
    }
    return Utf8ToGbk(utf8Path, path);
}

}  // namespace invoiceprint
