// Ctrl-C while bytes are going to the printer. A page stopped halfway leaves the continuous form
// out of step with the printer's black marks, so the first Ctrl-C only says that the page is
// being finished; a second one ends the tool at once, saying how much was sent and that the form
// is spoiled.
#ifndef INVOICEPRINT_TOOLS_INVOICEPRINT_PRINTINTERRUPT_H
#define INVOICEPRINT_TOOLS_INVOICEPRINT_PRINTINTERRUPT_H

#include <string>

namespace invoiceprint {

// While one lives, SIGINT is handled as above. sentFile, when not empty, is a regular file whose
// size is the number of bytes sent (the capture, or a file named as the device). Not copyable;
// one at a time.
class PrintInterrupt {
public:
    explicit PrintInterrupt(const std::string &sentFile);
    ~PrintInterrupt();
    PrintInterrupt(const PrintInterrupt &) = delete;
    PrintInterrupt &operator=(const PrintInterrupt &) = delete;

    // True once a first Ctrl-C came.
    static bool Requested();
};

}  // namespace invoiceprint

#endif  // INVOICEPRINT_TOOLS_INVOICEPRINT_PRINTINTERRUPT_H
