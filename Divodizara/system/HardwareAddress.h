#pragma once

// The hardware (MAC) address of the machine's primary network interface: the interface of the
// default route, else the first physical non-loopback interface by name. Read from sysfs
// (/sys/class/net) and the kernel's routing table (/proc/net/route) anew on every call.
// Text form: six bytes as two lower-case hex digits each, joined by ":" ("0a:1b:2c:3d:4e:5f").

#include "divodizara_export.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace divodizara {

using MACAddress = std::array<std::uint8_t, 6>;

struct DIVODIZARA_EXPORT Network {
    Network() = delete;
    // The primary interface (a list of at most one name); nothing when there is none.
    static std::optional<std::vector<std::string>> FindEthernetInterfaces();
    // The address of the last interface in the list that has one; nothing when none has.
    static std::optional<MACAddress> GetMACAddress(const std::vector<std::string>& interfaces);
    // The primary interface's address as text, or the empty text.
    static std::string macAddress();
    // The text form of an address.
    static std::string format(const MACAddress& address);
};

namespace detail {
// The primary interface below a sysfs "class/net" folder, given the text of a routing table in
// the /proc/net/route form.
DIVODIZARA_EXPORT std::optional<std::string> primaryInterface(const std::string& sysClassNet, std::string_view routeTable);
// The address in an interface's "address" file ("aa:bb:cc:dd:ee:ff"); nothing for another length,
// a malformed text or the all-zero address.
DIVODIZARA_EXPORT std::optional<MACAddress> parseMACAddress(std::string_view text);
DIVODIZARA_EXPORT std::optional<MACAddress> interfaceAddress(const std::string& sysClassNet, const std::string& name);
}  // namespace detail

}  // namespace divodizara
