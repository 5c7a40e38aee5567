#pragma once

// Finds files and folders anywhere in the home folder whose name contains a typed text,
// independently of the recents list, and publishes at most 800 readable hits of wanted kinds,
// newest first in the recents list's order (SortKey, for the current time), on the main thread.
//
//   auto& search = GlobalSearchService::shared();
//   search.search("report");       // results and isSearching follow on the main thread
//   search.stop();                 // results stay
//
// - The text is matched literally and without regard to case (quotes, "*", "?" and backslashes
//   are plain characters; nothing in it becomes query syntax). Fewer than 2 characters: no query,
//   empty results.
// - Skipped: hidden names, anything under a Library folder except cloud storage, the build,
//   cache and trash fragments (also "/CMakeFiles/" and "/target/debug/"), files the process
//   cannot read, and files of no wanted kind (folders are always wanted).
// - At most 1600 hits are examined and 800 kept.
// - Each search collects from the query that finished, and publishes only while that query is
//   still the current one: a late old query neither shows its results nor ends the new search.
//
// Threads: search() and stop() from any thread (moved to the main thread); the collection runs
// on the query's serial "global.search" queue; results and isSearching change on the main thread.
// Lifetime: shared() is made on first use and never freed.

#include "app/base/SharedList.h"
#include "app/noise/SortKey.h"
#include "platform/core/URL.h"
#include "platform/files/MetadataQuery.h"
#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/Published.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumbra {

class Config;

class GlobalSearchService : public platform::ObservableObject {
public:
    static constexpr size_t maxResults = 800;
    static constexpr size_t maxExamined = 1600;

    struct Services {
        std::function<std::string()> home;  // none: PlatformPaths::home()
        // Orders the kept hits; none: the recents list's order, SortKey for the current time over
        // `sortStores` and the noise rules of `config`.
        std::function<std::vector<platform::URL>(std::vector<platform::URL>)> sort;
        SortKey::Services sortStores;                 // null members: the process's own
        const Config* config = nullptr;               // none: Config::shared()
        std::function<platform::Date()> now;          // none: Date::now()
    };

    static GlobalSearchService& shared();
    explicit GlobalSearchService(Services services);
    ~GlobalSearchService();

    void search(const std::string& text);
    void stop();

    // The answer is shared, never copied: every subscriber, hop and reader holds the same list,
    // and a later search publishes a new one instead of changing it.
    platform::Published<SharedList<platform::URL>> results{this};
    platform::Published<bool> isSearching{this, false};

    // A configured, not executed name query over `scope`; none when the text gives no query.
    static platform::MetadataQueryPtr makeNameQuery(const std::string& text, const std::string& home);
    // Whether a hit's path is left out before the file-system tests (hidden, Library, fragments),
    // judged on the part of the path below `home`.
    static bool isSkippedPath(const std::string& path, const std::string& home);
    // Whether the item at `path` is of a wanted kind (a folder, or a wanted type or extension).
    static bool isWantedKind(const std::string& path);

    platform::MetadataQueryPtr currentQueryForTesting() const;
    // Runs the collection of `query` as its finish notification would (tests).
    void collectForTesting(const platform::MetadataQueryPtr& query);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace lumbra
