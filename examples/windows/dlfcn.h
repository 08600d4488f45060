// The four dlfcn calls the host examples make, on Windows: LoadLibraryA, GetProcAddress,
// FreeLibrary, and the system's text for the last error. Only the Windows build of the examples
// puts this folder on the include path, so the examples read the same on both systems.
#ifndef INVOICEPRINT_EXAMPLES_WINDOWS_DLFCN_H
#define INVOICEPRINT_EXAMPLES_WINDOWS_DLFCN_H

#include <windows.h>

#define RTLD_NOW 2
#define RTLD_LOCAL 0

inline void *dlopen(const char *path, int) { return reinterpret_cast<void *>(LoadLibraryA(path)); }

inline void *dlsym(void *module, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), name));
}

inline int dlclose(void *module) { return FreeLibrary(static_cast<HMODULE>(module)) ? 0 : 1; }

inline const char *dlerror() {
    static char text[512];
    const DWORD code = GetLastError();
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                       sizeof text, nullptr) == 0)
        wsprintfA(text, "error %lu", code);
    return text;
}

#endif  // INVOICEPRINT_EXAMPLES_WINDOWS_DLFCN_H
