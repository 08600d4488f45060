/*
 * Checks how ResolveDeviceName turns host port names into a device kind and a path, first for
 * names it accepts and then for names it refuses with an empty path.
 */
#include <gtest/gtest.h>

#include "platform/Env.h"

namespace invoiceprint {
namespace {

// Port numbers start at 1 and device numbers at 0, so COM10 becomes /dev/ttyS9. A colon after the
// number is dropped, while text after COM: or LPT: is the path itself.
TEST(DeviceNamesTest, MapsHostNamesToDevices) {
    const struct {
        const char *name;
        DeviceKind kind;
        const char *path;
    } cases[] = {
        {"COM1", DeviceSerial, "/dev/ttyS0"},
        {"COM10", DeviceSerial, "/dev/ttyS9"},
        {"COM2:", DeviceSerial, "/dev/ttyS1"},
        {"COM:/dev/ttyUSB0", DeviceSerial, "/dev/ttyUSB0"},
        {"COM:/dev/pts/3", DeviceSerial, "/dev/pts/3"},
        {"LPT1", DeviceStream, "/dev/lp0"},
        {"LPT3:", DeviceStream, "/dev/lp2"},
        {"LPT:/dev/usb/lp0", DeviceStream, "/dev/usb/lp0"},
        {"LPT:capture.prn", DeviceStream, "capture.prn"},
        {"LPT:tcp://192.168.1.87", DeviceStream, "tcp://192.168.1.87"},
    };
    for (const auto &c : cases) {
        const ResolvedDevice device = ResolveDeviceName(c.name);
        EXPECT_EQ(c.kind, device.kind) << c.name;
        EXPECT_EQ(c.path, device.path) << c.name;
    }
}

TEST(DeviceNamesTest, RefusesEverythingElse) {
    const char *refused[] = {"",     "COM",   "COM0",  "COM01", "COM1x", "COMX",     "COM:",   "COM1::",
                             "COM-1", "com1", "Com1", "xCOM1", "LPT",   "LPT:",      "lpt1",   "PRN",
                             "COM1234567890"};
    for (const char *name : refused) {
        const ResolvedDevice device = ResolveDeviceName(name);
        EXPECT_EQ("", device.path) << name;
        const std::string prefix = std::string(name).substr(0, 3);
        // A refused name still gets its kind from a case-sensitive prefix: COM0 is serial, com1 is
        // none. A caller must therefore look at the path, not the kind, to detect a refusal.
        EXPECT_EQ(prefix == "COM" ? DeviceSerial : prefix == "LPT" ? DeviceStream : DeviceNone, device.kind) << name;
    }
}

}  // namespace
}  // namespace invoiceprint
