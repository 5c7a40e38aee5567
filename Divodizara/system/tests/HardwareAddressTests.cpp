/*
 * Checks how a network hardware address is read, written as text and picked from the machine's
 * interfaces. A temporary folder laid out like /sys/class/net and a routing table passed as text
 * stand in for the real system, so the choice of interface can be tested with fixed input. Only
 * the last test asks the machine itself.
 */
#include "Divodizara/system/HardwareAddress.h"

#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

using divodizara::MACAddress;
using divodizara::Network;

namespace {

// A fake /sys/class/net with the given interfaces: name, address text, physical.
std::string fakeNet(const std::vector<std::tuple<std::string, std::string, bool>>& interfaces) {
    // Nothing is removed first, so two calls under the same temporary home would mix their
    // interfaces.
    const std::string root = platform::test::tempHome() + "/sys/class/net";
    std::filesystem::create_directories(root);
    for (const auto& [name, address, physical] : interfaces) {
        platform::test::writeFile(root + "/" + name + "/address", address + "\n");
        // The device entry is what marks an interface as physical; lo, docker0 and veth1 go
        // without it.
        if (physical) std::filesystem::create_directories(root + "/" + name + "/device");
    }
    return root;
}

const char* routeHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

}  // namespace

TEST(SysHardwareAddress, textForm) {
    EXPECT_EQ(Network::format(MACAddress{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}), "0a:1b:2c:3d:4e:5f");
    EXPECT_EQ(divodizara::detail::parseMACAddress("0A:1b:2c:3d:4e:5f\n"), (MACAddress{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
    // All zeros is well formed, as lo reports it, but counts as no address.
    EXPECT_FALSE(divodizara::detail::parseMACAddress("00:00:00:00:00:00").has_value());
    EXPECT_FALSE(divodizara::detail::parseMACAddress("0a:1b:2c:3d:4e").has_value());
    EXPECT_FALSE(divodizara::detail::parseMACAddress("0a-1b-2c-3d-4e-5f").has_value());
}

TEST(SysHardwareAddress, primaryInterfaceIsTheDefaultRouteElseFirstPhysical) {
    const std::string net = fakeNet({{"lo", "00:00:00:00:00:00", false},
                                     {"eth0", "0a:1b:2c:3d:4e:5f", true},
                                     {"wlan0", "aa:bb:cc:dd:ee:ff", true},
                                     {"docker0", "02:42:00:00:00:01", false}});
    // The wlan0 row is the default route because its destination is 00000000. The eth0 row has the
    // lower metric, 100 against 600, but its destination is one subnet, so it must not win.
    const std::string routes = std::string(routeHeader) +
                               "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                               "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
    EXPECT_EQ(divodizara::detail::primaryInterface(net, routes), "wlan0");
    EXPECT_EQ(divodizara::detail::primaryInterface(net, routeHeader), "eth0");  // no default route
    EXPECT_EQ(divodizara::detail::interfaceAddress(net, "eth0"), (MACAddress{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
    EXPECT_FALSE(divodizara::detail::interfaceAddress(net, "../eth0").has_value());
}

TEST(SysHardwareAddress, noInterfaceGivesNothing) {
    const std::string net = fakeNet({{"lo", "00:00:00:00:00:00", false}, {"veth1", "02:00:00:00:00:01", false}});
    EXPECT_FALSE(divodizara::detail::primaryInterface(net, routeHeader).has_value());
    // Empty input must give an empty result, which lets a failed interface search be passed
    // straight on.
    EXPECT_FALSE(Network::GetMACAddress({}).has_value());
}

TEST(SysHardwareAddress, thisMachine) {
    const std::string address = Network::macAddress();
    if (address.empty()) GTEST_SKIP() << "no primary network interface here";
    EXPECT_TRUE(std::regex_match(address, std::regex("([0-9a-f]{2}:){5}[0-9a-f]{2}"))) << address;
}
