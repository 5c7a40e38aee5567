#pragma once

// Which rules a filter result was made under: the user's lists as the settings store keeps them
// decoded (ignored files, folders and extensions, the watch list, the forced groups), the
// whitelisted applications and the group overrides. Besides the items and their file facts, these
// are what the recents filter's verdicts depend on (the watch list and the overrides through the
// pack rules), so a result made off the main thread is reused only while the rules are the ones it
// was made under.
//
//   const auto rules = RulesRevision::current(config, overrides);  // before the pass's NoiseConfig
//   ... the pass filters with NoiseConfig::current(rules.lists) on a pool thread ...
//   if (result.rules == RulesRevision::current(config, overrides)) take(result);  // else filter again
//
// Equal revisions mean the same rules: each list is compared by identity (the store decodes a list
// again whenever its text changed, so a changed text never keeps its list), the whitelist by its
// count of changes and the overrides by value. Unequal ones may still hold the same rules (a text
// set back to what it was); the reader then does the work again, which is always right. Take the
// revision no later than the snapshot the work reads, so that a change in between shows.
//
// Not covered: the environment the rules name (home, XDG and cloud folders, volume roots), fixed
// for a run or announced by its own signals, and the pack memory, which the filter itself updates.
// Threads: any. Cost: reading the list texts (as NoiseConfig::current does) and copying the
// overrides (a few user choices); no decoding, hashing or file access.

#include "app/base/Config.h"
#include "app/model/GroupOverrideStore.h"

#include <cstdint>

namespace lumbra {

class AppWhitelist;

struct RulesRevision {
    Config::Lists lists;
    std::uint64_t whitelist = 0;
    GroupOverrideStore::Map overrides;

    // The rules now, the whitelist's being the filter's (RecentsFilter::newAppWhitelist()).
    static RulesRevision current(const Config& config, GroupOverrideStore& overrides);
    static RulesRevision current(const Config& config, GroupOverrideStore& overrides, const AppWhitelist& whitelist);

    friend bool operator==(const RulesRevision& a, const RulesRevision& b);
};

}  // namespace lumbra
