/*
 * Picks the lock class at run time; any type but recursive gets the non-recursive UnfairLock.
 */
#include "Divodizara/core/Locks.h"

namespace divodizara {

LockingProtocol::~LockingProtocol() = default;

std::unique_ptr<LockingProtocol> makeLock(LockType type) {
    if (type == LockType::recursive) return std::make_unique<MutexRecursiveLock>();
    return std::make_unique<UnfairLock>();
}

}  // namespace divodizara
