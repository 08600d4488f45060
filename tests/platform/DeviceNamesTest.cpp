#include <gtest/gtest.h>

#include "platform/Env.h"

namespace invoiceprint {
namespace {

TEST(DeviceNamesTest, MapsHostNamesToDevices) {
    const struct {
        const char *name;
        const char *path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM10", "/dev/ttyS9"},
        {"COM2:", "/dev/ttyS1"},
        {"COM:/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"COM:/dev/pts/3", "/dev/pts/3"},
        {"LPT1", "/dev/lp0"},
        {"LPT3:", "/dev/lp2"},
        {"LPT:/dev/usb/lp0", "/dev/usb/lp0"},
        {"LPT:capture.prn", "capture.prn"},
    };
    for (const auto &c : cases) {
        std::string path = "untouched";
        ASSERT_TRUE(MapDeviceName(c.name, &path)) << c.name;
        EXPECT_EQ(c.path, path) << c.name;
    }
}

TEST(DeviceNamesTest, RefusesEverythingElse) {
    const char *refused[] = {"",     "COM",   "COM0",  "COM01", "COM1x", "COMX",     "COM:",   "COM1::",
                             "COM-1", "com1", "Com1", "xCOM1", "LPT",   "LPT:",      "lpt1",   "PRN",
                             "COM1234567890"};
    for (const char *name : refused) {
        std::string path = "untouched";
        EXPECT_FALSE(MapDeviceName(name, &path)) << name;
    }
}

}  // namespace
}  // namespace invoiceprint
