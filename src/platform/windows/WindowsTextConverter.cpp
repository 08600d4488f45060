// The wide-text conversions of the Windows side: GBK and UTF-8 to and from the UTF-16 of the
// wide Win32 functions, under the library's GBK / UTF-8 conversions (WindowsTextEncoding.cpp)
// and the back end's paths and messages.
#include "platform/windows/WindowsTextConverter.h"

#include <windows.h>

#include <cstring>

namespace invoiceprint {

void AppendWideAsUtf8(const wchar_t *wide, int length, std::string *out) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return;
    const size_t at = out->size();
    out->resize(at + static_cast<size_t>(size));
    ::WideCharToMultiByte(CP_UTF8, 0, wide, length, &(*out)[at], size, nullptr, nullptr);
}

std::wstring GbkToWide(const char *gbkText) {
    if (gbkText == nullptr || *gbkText == '\0') return std::wstring();
    const int length = static_cast<int>(std::strlen(gbkText));
    const int size = ::MultiByteToWideChar(kGbkCodePage, 0, gbkText, length, nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(kGbkCodePage, 0, gbkText, length, &wide[0], size);
    return wide;
}

bool GbkPathToWide(const std::string &gbkPath, std::wstring *widePath) {
    widePath->clear();
    if (gbkPath.empty() || gbkPath.size() > 0x7FFFFFFF) return false;
    const int length = static_cast<int>(gbkPath.size());
    const int size = ::MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbkPath.data(), length, nullptr, 0);
    if (size <= 0) return false;
    widePath->resize(static_cast<size_t>(size));
    ::MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbkPath.data(), length, &(*widePath)[0], size);
    // A NUL inside the name would end it early at the system: the path would not be the one given.
    if (widePath->find(L'\0') != std::wstring::npos) {
        widePath->clear();
        return false;
    }
    return true;
}

std::string WideToUtf8(const std::wstring &wide) {
    std::string out;
    if (!wide.empty()) AppendWideAsUtf8(wide.c_str(), static_cast<int>(wide.size()), &out);
    return out;
}

}  // namespace invoiceprint
