#include "app/noise/RulesRevision.h"

#include "app/noise/AppWhitelist.h"
#include "app/noise/RecentsFilter.h"

namespace lumbra {

RulesRevision RulesRevision::current(const Config& config, GroupOverrideStore& overrides) {
    return current(config, overrides, RecentsFilter::newAppWhitelist());
}

RulesRevision RulesRevision::current(const Config& config, GroupOverrideStore& overrides, const AppWhitelist& whitelist) {
    RulesRevision revision;
    // The whitelist's count first: a change after it, before the snapshot that reads the set, then
    // shows as a difference instead of passing unseen.
    revision.whitelist = whitelist.revision();
    revision.lists = config.lists();
    revision.overrides = overrides.state().read();
    return revision;
}

bool operator==(const RulesRevision& a, const RulesRevision& b) {
    // The lists by identity: the same decoded list is the same text.
    const auto& x = a.lists;
    const auto& y = b.lists;
    return x.ignoredFiles == y.ignoredFiles && x.ignoredExtensions == y.ignoredExtensions &&
           x.ignoredDirs == y.ignoredDirs && x.watchList == y.watchList && x.forceGroup == y.forceGroup &&
           a.whitelist == b.whitelist && a.overrides == b.overrides;
}

}  // namespace lumbra
