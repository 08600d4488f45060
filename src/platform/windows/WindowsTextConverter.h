// GBK text and paths as the UTF-16 the wide Win32 functions take, whatever the system's ANSI
// code page (WindowsTextConverter.cpp); the twin of posix/PosixTextConverter.h.
#ifndef INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSTEXTCONVERTER_H
#define INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSTEXTCONVERTER_H

#include <string>

namespace invoiceprint {

// GBK as Windows numbers it.
constexpr unsigned kGbkCodePage = 936;

// GBK (code page 936) bytes as UTF-16 for showing; a byte sequence that is no GBK character
// becomes the system's replacement character. Empty for a null text.
std::wstring GbkToWide(const char *gbkText);

// A GBK path or device name as UTF-16 for CreateFileW and its kin. false for an empty path and
// for bytes that are no GBK text, which name no file: such a path is refused, never guessed at.
bool GbkPathToWide(const std::string &gbkPath, std::wstring *widePath);

// UTF-16 as UTF-8, for standard error.
std::string WideToUtf8(const std::wstring &wide);

// Appends length UTF-16 units at wide to *out as UTF-8; nothing for units that do not convert.
void AppendWideAsUtf8(const wchar_t *wide, int length, std::string *out);

}  // namespace invoiceprint

#endif  // INVOICEPRINT_PLATFORM_WINDOWS_WINDOWSTEXTCONVERTER_H
