// A device that does not open is named for what it is, through the built tool: the library says
// only 0, the tool looks at the device without changing it and says why.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "support/PseudoTerminal.h"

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
    const auto run = RunTool(dir.path(),
                             {"--reuid=nobody", "--regid=nogroup", "--clear-groups", IP_TOOL_PATH, "feed", "1",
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
    const auto run = RunTool(dir.path(),
                             {"--reuid=nobody", "--regid=nogroup", "--clear-groups", IP_TOOL_PATH, "feed", "1",
                              "--capture", "jobs/today.prn"},
                             "/usr/bin/setpriv");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, "invoice-print feed: cannot create the capture jobs/today.prn: cannot create the folder jobs: "
                       "Permission denied\n");
}

}  // namespace
}  // namespace invoiceprint
