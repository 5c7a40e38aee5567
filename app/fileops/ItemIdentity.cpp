/*
 * Turns the line that ItemIdentity::text() writes back into an identity, reporting a malformed one
 * through its error field instead of throwing.
 */
#include "app/fileops/ItemIdentity.h"

#include <sstream>

namespace lumbra {

ItemIdentity ItemIdentity::fromText(const std::string& line) {
    ItemIdentity identity;
    std::istringstream in(line);
    unsigned long long device = 0, inode = 0;
    unsigned type = 0;
    std::string seconds, nanoseconds;
    // Only file-type bits may be set: 32768 (a regular file) passes, 33188 fails for its
    // permission bits.
    if (!(in >> device >> inode >> type >> seconds >> nanoseconds) || (type & ~static_cast<unsigned>(S_IFMT)) != 0 ||
        type == 0) {
        identity.error = EINVAL;
        return identity;
    }
    identity.device = static_cast<dev_t>(device);
    identity.inode = static_cast<ino_t>(inode);
    identity.type = static_cast<mode_t>(type);
    if (seconds != "-") {
        try {
            identity.birthSeconds = std::stoll(seconds);
            identity.birthNanoseconds = static_cast<std::uint32_t>(std::stoul(nanoseconds));
            identity.hasBirth = true;
        } catch (...) {
            // Device, inode, type and perhaps birthSeconds are already set here, and a failed
            // identity carries only its error.
            identity = ItemIdentity();
            identity.error = EINVAL;
        }
    }
    return identity;
}

}  // namespace lumbra
