// Where the examples look for the library when none is named: beside the build tree's examples/
// directory, as cmake lays it out.
#ifndef INVOICEPRINT_EXAMPLES_LIBRARYNEXTTO_H
#define INVOICEPRINT_EXAMPLES_LIBRARYNEXTTO_H

#include <string>

inline std::string LibraryNextTo(const char *program) {
    std::string path = program;
    std::string::size_type slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    return dir + "/../libinvoiceprint.so.1";
}

#endif
