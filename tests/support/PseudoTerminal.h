// A pseudo-terminal pair standing in for a printer on a serial line: the library opens the slave
// by its path ("COM:/dev/pts/N"), the test reads what arrives at the master, stops the line, or
// makes the device vanish by closing the master.
#ifndef INVOICEPRINT_TESTS_SUPPORT_PSEUDOTERMINAL_H
#define INVOICEPRINT_TESTS_SUPPORT_PSEUDOTERMINAL_H

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace testsupport {

// Written by a test to the slave once the library is done with the line, behind everything the
// library wrote: whoever reads the master has all of it when the mark has arrived, with no wait
// for the line to fall quiet.
inline const std::string &EndMark() {
    static const std::string mark("\xFF\xFE-end-of-job-\xFE\xFF");
    return mark;
}
inline bool WriteEndMark(int slave) {
    const std::string &mark = EndMark();
    return write(slave, mark.data(), mark.size()) == static_cast<ssize_t>(mark.size());
}
inline bool EndsWithEndMark(const std::string &bytes) {
    const std::string &mark = EndMark();
    return bytes.size() >= mark.size() && bytes.compare(bytes.size() - mark.size(), mark.size(), mark) == 0;
}
// Removes the mark from the end of bytes; false when it is not there.
inline bool StripEndMark(std::string *bytes) {
    if (!EndsWithEndMark(*bytes)) return false;
    bytes->resize(bytes->size() - EndMark().size());
    return true;
}

// Opens a pseudo-terminal pair with the slave in raw mode, as a printer's line is. false when no
// pair can be had; then master and slave stay as they were.
inline bool OpenRawPseudoTerminal(int *master, int *slave, std::string *slavePath) {
    char name[256];
    if (openpty(master, slave, name, nullptr, nullptr) != 0) return false;
    termios t{};
    tcgetattr(*slave, &t);
    cfmakeraw(&t);
    tcsetattr(*slave, TCSANOW, &t);
    *slavePath = name;
    return true;
}

class PseudoTerminal {
public:
    PseudoTerminal() {
        char name[128];
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        slavePath_ = name;
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PseudoTerminal() {
        CloseMaster();
        if (slave_ >= 0) close(slave_);
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    const std::string &slavePath() const { return slavePath_; }
    // Writes the end mark on the test's own slave descriptor, behind what the library wrote.
    bool WriteEndMark() { return testsupport::WriteEndMark(slave_); }
    // The device name a host gives for this line.
    std::string deviceName() const { return "COM:" + slavePath_; }

    // The line's settings as the driver holds them (read through the test's own slave descriptor).
    termios Settings() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }

    // Everything that has arrived at the master, waiting up to waitMs for the first byte.
    std::string ReadAvailable(int waitMs = 200) {
        std::string out;
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) return out;
        char buffer[4096];
        for (;;) {
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
            if (poll(&p, 1, 20) <= 0) break;
        }
        return out;
    }

    // Holds the line off as a printer with a full buffer does when it sends XOFF: the slave's
    // output is suspended (what the line discipline does on XOFF), so nothing more can be
    // written to it until Resume. Done on the test's own descriptor, it holds as soon as Stop
    // returns, with no wait for an XOFF byte to be read.
    void Stop() {
        if (tcflow(slave_, TCOOFF) != 0) throw std::runtime_error("tcflow TCOOFF");
    }
    void Resume() {
        if (tcflow(slave_, TCOON) != 0) throw std::runtime_error("tcflow TCOON");
    }

    // The printer vanishes: further writes to the slave fail with EIO.
    void CloseMaster() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

}  // namespace testsupport

#endif  // INVOICEPRINT_TESTS_SUPPORT_PSEUDOTERMINAL_H
