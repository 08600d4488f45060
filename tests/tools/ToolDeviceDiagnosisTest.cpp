// A device that does not open is named for what it is, through the built tool: the library says
// only 0, the tool looks at the device without changing it and says why.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "support/PseudoTerminal.h"
#include "support/TcpTestPrinter.h"

namespace invoiceprint {
namespace {

// The name the system gives this test program, as the tool reads it for the holder of a device:
// test_tools, or the emulator's name when the tests of a cross build run under qemu-user.
std::string OwnProgramName() {
    std::string name = tooltest::ReadFile("/proc/self/comm");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

using tooltest::Contains;
using tooltest::RunTool;
using tooltest::TempDir;

TEST(ToolDeviceDiagnosisTest, EachCauseOfAFailedOpenIsNamed) {
    TempDir dir;
    dir.Write("plain.prn", "");
    dir.Write("held.prn", "");
    ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0700), 0);
    // Another program holds held.prn: this test, as a second till would.
    const int holder = open(dir.File("held.prn").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const std::string self = OwnProgramName() + ", pid " + std::to_string(getpid());

    const struct {
        const char *device;
        std::string reason;  // after "cannot open the device DEVICE: "
    } cases[] = {
        {"COM:/dev/ip-no-such-port", "no such device: /dev/ip-no-such-port does not exist"},
        {"COM99", "no such device: /dev/ttyS98 (COM99) does not exist"},
        {"LPT:absent.prn", "no such device: absent.prn does not exist; the library opens only a stream device that "
                           "exists (leave out --device to write the capture file)"},
        {"com1", "not a device name: the prefix is case-sensitive; write COM1"},
        {"Lpt:plain.prn", "not a device name: the prefix is case-sensitive; write LPT:plain.prn"},
        {"PRN", "not a device name: use COM<n>, COM:PATH, LPT<n> or LPT:PATH"},
        {"COM0", "not a device name: after COM comes a port number from 1 or \":PATH\""},
        {"LPT:folder", "folder is a directory, not a device"},
        {"COM:plain.prn", "plain.prn is a regular file, not a serial port (a file is written with LPT:PATH)"},
        {"COM:/dev/null", "/dev/null does not take the serial settings (Inappropriate ioctl for device): is it a "
                          "serial port? A printer on another kind of device is named LPT:PATH"},
        {"LPT:held.prn", "busy: held.prn is held by another program (" + self + ")"},
    };
    for (const auto &c : cases) {
        const auto run = RunTool(dir.path(), {"feed", "1", "--device", c.device});
        EXPECT_EQ(run.status, 1) << c.device << ": " << run.err;
        EXPECT_EQ(run.err, "invoice-print feed: cannot open the device " + std::string(c.device) + ": " + c.reason + "\n");
    }
    close(holder);
}

TEST(ToolDeviceDiagnosisTest, ASerialLineHeldByAnotherProgramIsNamedAsBusy) {
    testsupport::PseudoTerminal line;
    const int holder = open(line.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    TempDir dir;
    const auto run = RunTool(dir.path(), {"probe", "--device", line.deviceName()});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "busy: " + line.slavePath() + " is held by another program (" + OwnProgramName())) << run.err;
    close(holder);
}

// The built tool and its library, copied into DIR/bin so that another user can run them: the
// clone may sit in a folder only its owner can enter, as a home folder is by default. The tool
// finds the library beside itself. Returns the copy of the tool, or "" when a copy failed.
std::string ToolCopyOthersCanRun(const TempDir &dir) {
    namespace fs = std::filesystem;
    const fs::path bin = fs::path(dir.path()) / "bin";
    std::error_code error;
    fs::create_directory(bin, error);
    fs::copy_file(IP_TOOL_PATH, bin / "invoice-print", error);
    if (!error) fs::copy_file(IP_LIBRARY_PATH, bin / "libinvoiceprint.so.1", error);
    if (!error) fs::permissions(bin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec, error);
    return error ? std::string() : (bin / "invoice-print").string();
}

// The library opens devices with the rights of the program that loads it; a user outside the
// device's group is told which group that is and how to join it.
TEST(ToolDeviceDiagnosisTest, NoPermissionNamesTheGroupAndTheCommandThatAddsTheUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    const group *dialout = getgrnam("dialout");
    if (dialout == nullptr) GTEST_SKIP() << "no group dialout";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string printer = dir.Write("printer.prn", "");
    ASSERT_EQ(chown(printer.c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(chmod(printer.c_str(), 0660), 0);
    const std::string tool = ToolCopyOthersCanRun(dir);
    ASSERT_FALSE(tool.empty());
    const auto run = RunTool(dir.path(),
                             {"--reuid=nobody", "--regid=nogroup", "--clear-groups", tool, "feed", "1",
                              "--device", "LPT:printer.prn"},
                             "/usr/bin/setpriv");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err,
              "invoice-print feed: cannot open the device LPT:printer.prn: no permission: this user may not open "
              "printer.prn for reading and writing (owner root, group dialout, mode 0660); members of the group "
              "dialout may: sudo usermod -aG dialout \"$USER\", then log in again\n");
}

// A capture whose folder this user may not create says so, rather than a vague failure.
TEST(ToolDeviceDiagnosisTest, ACaptureFolderThatCannotBeCreatedGivesTheSystemsReason) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string tool = ToolCopyOthersCanRun(dir);
    ASSERT_FALSE(tool.empty());
    const auto run = RunTool(dir.path(),
                             {"--reuid=nobody", "--regid=nogroup", "--clear-groups", tool, "feed", "1",
                              "--capture", "jobs/today.prn"},
                             "/usr/bin/setpriv");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, "invoice-print feed: cannot create the capture jobs/today.prn: cannot create the folder jobs: "
                       "Permission denied\n");
}

// A loopback socket on an ephemeral port. With listening, a listener whose backlog is filled by
// connections nobody accepts, so that the next connection attempt is never answered.
class LoopbackPort {
public:
    explicit LoopbackPort(bool listening) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        if (!listening) {
            close(fd_);  // bound once, so no other test has it now; nobody listens there
            fd_ = -1;
            return;
        }
        listen(fd_, 0);
        // Fill the queue until a connect stays unanswered; at most a few take their place.
        for (int i = 0; i < 16; ++i) {
            const int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            clients_.push_back(client);
            connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address);
            pollfd p{client, POLLOUT, 0};
            if (poll(&p, 1, 300) == 0) {
                full_ = true;
                break;
            }
        }
    }
    ~LoopbackPort() {
        for (int client : clients_) close(client);
        if (fd_ >= 0) close(fd_);
    }
    int port() const { return port_; }
    bool full() const { return full_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
    bool full_ = false;
    std::vector<int> clients_;
};

TEST(ToolDeviceDiagnosisTest, ProbeOfNetworkPrintersSaysWhatTheNetworkAnswered) {
    testsupport::TcpTestPrinter printer{testsupport::TcpTestPrinter::Options{}};
    ASSERT_TRUE(printer.ok());
    TempDir dir;
    const auto listening = RunTool(dir.path(), {"probe", "--device", printer.DeviceName()});
    EXPECT_EQ(listening.status, 0) << listening.err;
    EXPECT_EQ(listening.out, "device opens: yes\ndevice: " + printer.DeviceName() + "\n");

    const LoopbackPort closed(false);
    const std::string refusing = "LPT:tcp://" + closed.Address();
    const std::string unresolvable = "LPT:tcp://printer.invalid";
    const struct {
        std::string device;
        std::string reason;
    } cases[] = {
        {refusing, "refused: " + closed.Address() + " refused the connection (is it the printer's raw port, 9100 "
                   "unless its settings say otherwise?)"},
        {unresolvable, "unresolvable: no address is known for the name printer.invalid (check the name, or give the "
                       "printer's IP address)"},
        {"LPT:tcp://127.0.0.1:0", "bad address: tcp://127.0.0.1:0 is not tcp://HOST[:PORT] (HOST an IPv4 address, an "
                                  "IPv6 address in brackets or a host name; PORT from 1 to 65535)"},
        {"LPT:tcp://[1:2:3]", "bad address: 1:2:3 in brackets is not an IPv6 address"},
    };
    for (const auto &c : cases) {
        const auto probe = RunTool(dir.path(), {"probe", "--device", c.device});
        EXPECT_EQ(probe.status, 1) << c.device;
        EXPECT_EQ(probe.err, "invoice-print probe: the device " + c.device + " does not open: " + c.reason + "\n");
        // The library's reason for its own open is the same.
        const auto feed = RunTool(dir.path(), {"feed", "1", "--device", c.device});
        EXPECT_EQ(feed.status, 1) << c.device;
        EXPECT_EQ(feed.err, "invoice-print feed: cannot open the device " + c.device + ": " + c.reason + "\n");
    }
}

// A printer that never answers the connection is given up at the connect's bound, and the reason
// for the library's failed open is the connect's own, not a second wait.
TEST(ToolDeviceDiagnosisTest, ANetworkPrinterThatNeverAnswersTimesOutOnce) {
    const LoopbackPort silent(true);
    if (!silent.full()) GTEST_SKIP() << "this system answers connections beyond a listener's backlog";
    TempDir dir;
    const std::string device = "LPT:tcp://" + silent.Address();
    const std::string reason = "timed out: nobody answered at " + silent.Address() +
                               " within 5 seconds (is the printer switched on and on this network?)";
    for (const std::vector<std::string> &args : {std::vector<std::string>{"probe", "--device", device},
                                                 std::vector<std::string>{"feed", "1", "--device", device}}) {
        const auto start = std::chrono::steady_clock::now();
        const auto run = RunTool(dir.path(), args);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(run.err, "invoice-print " + args[0] + ": " +
                               (args[0] == "probe" ? "the device " + device + " does not open: "
                                                   : "cannot open the device " + device + ": ") +
                               reason + "\n");
        EXPECT_GE(seconds, 4.9) << args[0] << " gave up before the bound";
        EXPECT_LT(seconds, 9.5) << args[0] << " waited for the printer twice";
    }
}

TEST(ToolDeviceDiagnosisTest, ProbeOfAFifoSaysWhetherSomebodyReadsIt) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("printer.fifo").c_str(), 0600), 0);
    const auto unread = RunTool(dir.path(), {"probe", "--device", "LPT:printer.fifo"});
    EXPECT_EQ(unread.status, 1);
    EXPECT_EQ(unread.err, "invoice-print probe: the device LPT:printer.fifo does not open: printer.fifo is a FIFO "
                          "that nobody reads: start its reader first\n");
    const int reader = open(dir.File("printer.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const auto read = RunTool(dir.path(), {"probe", "--device", "LPT:printer.fifo"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "device opens: yes\nnote: printer.fifo is a FIFO read by " + OwnProgramName() + ", pid " +
                            std::to_string(getpid()) + " (not opened here, so the reader keeps its input)\ndevice: "
                            "LPT:printer.fifo\n");
    close(reader);
}

}  // namespace
}  // namespace invoiceprint
