/*
 * Picks one network interface by combining the routing table's text with the sysfs folder, then
 * turns that interface's address file into six bytes and the bytes into text. macAddress runs the
 * whole chain, and an empty result from finding the interface or reading its address ends it with
 * empty text. The helpers in detail take the sysfs root and the table as arguments, while the
 * Network methods pass the real system paths. Nothing is kept between calls.
 */
#include "Divodizara/system/HardwareAddress.h"

#include "platform/core/FileOps.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace divodizara {

namespace {

constexpr const char* sysClassNetRoot = "/sys/class/net";

// The name becomes one path component below the sysfs root, so a slash or a dot name, which would
// lead to another folder, is refused.
bool isSafeInterfaceName(const std::string& name) {
    return !name.empty() && name.size() < 64 && name != "." && name != ".." && name.find('/') == std::string::npos;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An unreadable table becomes empty text, which primaryInterface takes as no default route and
// goes on to the physical interfaces.
std::string readRouteTable() {
    auto text = platform::FileOps::readFile("/proc/net/route");
    return text.isSuccess() ? text.value() : std::string();
}

}  // namespace

namespace detail {

std::optional<MACAddress> parseMACAddress(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    // Six pairs of digits and five colons make 17 characters; the newline that ends a sysfs file
    // is already trimmed.
    if (text.size() != 17) return std::nullopt;
    MACAddress address{};
    bool allZero = true;
    for (int i = 0; i < 6; ++i) {
        const int hi = hexValue(text[i * 3]);
        const int lo = hexValue(text[i * 3 + 1]);
        // The last pair has no separator: for i = 5 the index would be 17, one past the end.
        if (hi < 0 || lo < 0 || (i < 5 && text[i * 3 + 2] != ':')) return std::nullopt;
        address[i] = static_cast<std::uint8_t>(hi * 16 + lo);
        allZero = allZero && address[i] == 0;
    }
    if (allZero) return std::nullopt;
    return address;
}

std::optional<MACAddress> interfaceAddress(const std::string& sysClassNet, const std::string& name) {
    if (!isSafeInterfaceName(name)) return std::nullopt;
    auto text = platform::FileOps::readFile(sysClassNet + "/" + name + "/address");
    if (text.isFailure()) return std::nullopt;
    return parseMACAddress(text.value());
}

std::optional<std::string> primaryInterface(const std::string& sysClassNet, std::string_view routeTable) {
    // The default route: destination and mask 0; the lowest metric wins.
    std::istringstream lines{std::string(routeTable)};
    std::string line;
    std::getline(lines, line);  // header
    std::optional<std::string> best;
    long bestMetric = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refCount, use, metric, mask;
        if (!(fields >> iface >> destination >> gateway >> flags >> refCount >> use >> metric >> mask)) continue;
        if (destination != "00000000" || mask != "00000000" || iface == "lo") continue;
        // A default route through an interface without a usable address cannot win, however low
        // its metric.
        if (!interfaceAddress(sysClassNet, iface)) continue;
        const long m = std::strtol(metric.c_str(), nullptr, 10);
        // The strict comparison keeps the earlier row on a tie: metrics 600, 100, 100 choose the
        // second row.
        if (!best || m < bestMetric) {
            best = iface;
            bestMetric = m;
        }
    }
    if (best) return best;

    // Else the first physical interface (one with a device behind it) by name.
    std::error_code ec;
    std::vector<std::string> names;
    // With the error code, a folder that cannot be opened gives no entries instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(sysClassNet, ec)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so sorting makes the choice repeatable.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (name == "lo" || !isSafeInterfaceName(name)) continue;
        if (!std::filesystem::exists(sysClassNet + "/" + name + "/device", ec)) continue;
        if (interfaceAddress(sysClassNet, name)) return name;
    }
    return std::nullopt;
}

}  // namespace detail

std::optional<std::vector<std::string>> Network::FindEthernetInterfaces() {
    auto primary = detail::primaryInterface(sysClassNetRoot, readRouteTable());
    if (!primary) return std::nullopt;
    return std::vector<std::string>{*primary};
}

std::optional<MACAddress> Network::GetMACAddress(const std::vector<std::string>& interfaces) {
    std::optional<MACAddress> found;
    for (const auto& name : interfaces) {
        if (auto address = detail::interfaceAddress(sysClassNetRoot, name)) found = address;
    }
    return found;
}

std::string Network::format(const MACAddress& address) {
    // 17 characters and the terminating null.
    char buffer[18];
    std::snprintf(buffer, sizeof buffer, "%02x:%02x:%02x:%02x:%02x:%02x", address[0], address[1], address[2], address[3],
                  address[4], address[5]);
    return buffer;
}

std::string Network::macAddress() {
    auto interfaces = FindEthernetInterfaces();
    if (!interfaces) return {};
    auto address = GetMACAddress(*interfaces);
    if (!address) return {};
    return format(*address);
}

}  // namespace divodizara
