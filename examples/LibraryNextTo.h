// Where the examples look for the library when none is named: beside the build tree's examples/
// directory, as cmake lays it out. A build for another platform names its library in
// INVOICEPRINT_EXAMPLE_LIBRARY (relative to the program's directory).
#ifndef INVOICEPRINT_EXAMPLES_LIBRARYNEXTTO_H
#define INVOICEPRINT_EXAMPLES_LIBRARYNEXTTO_H

#include <string>

#ifndef INVOICEPRINT_EXAMPLE_LIBRARY
#define INVOICEPRINT_EXAMPLE_LIBRARY "../libinvoiceprint.so.1"
#endif

inline std::string LibraryNextTo(const char *program) {
    std::string path = program;
    std::string::size_type slash = path.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    return dir + "/" INVOICEPRINT_EXAMPLE_LIBRARY;
}

#endif
