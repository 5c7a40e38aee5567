/*
 * Runs one metadata name query at a time and turns its hits into the published result list. A
 * search ends the previous query on the main thread, stores the new one in the state and executes
 * it; the finish observer then filters and orders the hits on the query's own queue and hops back
 * to the main thread to publish. The stored query pointer serves as the ticket for that last step.
 * Observers and queued blocks hold the state weakly, so one that starts after the service is gone
 * does nothing.
 */
#include "app/sources/GlobalSearchService.h"

#include "Divodizara/core/Character.h"

#include "app/base/Config.h"
#include "app/noise/NoiseConfig.h"

#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/UTType.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace lumbra {

namespace {

// Each fragment has a slash at both ends, so it matches a whole folder name case-sensitively:
// "/tmp/" hits "/tmp/a" but neither "/tmpl/a" nor a last component "/tmp".
const std::vector<std::string_view>& skippedFragments() {
    static const std::vector<std::string_view> fragments = {
        "/.Trash/",   "/Caches/",      "/.git/",     "/node_modules/",        "/__pycache__/",  "/DerivedData/",
        "/Build/Products/", "/.npm/",  "/.cargo/",   "/Logs/",                "/.cache/",       "/tmp/",
        "/.local/share/Trash/", "/xcuserdata/", "/.swiftpm/", "/Pods/",      "/.gradle/",      "/.m2/",
        "/.cocoapods/", "/vendor/bundle/", "/.venv/", "/.virtualenvs/",       "/CMakeFiles/",   "/target/debug/",
    };
    return fragments;
}

// The list stores addresses, so the type accessors must return references to objects that outlive
// it.
const std::vector<const platform::UTType*>& wantedTypes() {
    using T = platform::UTType;
    static const std::vector<const T*> types = {
        &T::image(), &T::movie(),     &T::video(),    &T::audio(),      &T::pdf(),     &T::presentation(),
        &T::spreadsheet(), &T::rtf(), &T::rtfd(),     &T::plainText(),  &T::epub(),    &T::webArchive(),
        &T::zip(),   &T::archive(),   &T::diskImage(), &T::package(),   &T::bundle(),
    };
    return types;
}

// Takes its argument by value to lower it in place; entries must be lower case, or "JPG" turned
// into "jpg" would not find its match.
bool isWantedExtension(std::string ext) {
    static const std::vector<std::string_view> exts = {
        "doc", "docx", "xls", "xlsx", "ppt", "pptx", "pages", "numbers", "keynote", "odt", "ods", "odp",
        "md", "markdown", "txt", "jpg", "jpeg", "png", "gif", "bmp", "tiff", "tif", "heic", "heif", "webp",
        "svg", "ico", "raw", "cr2", "nef", "mp4", "mov", "avi", "mkv", "wmv", "flv", "webm", "m4v", "mp3",
        "m4a", "wav", "aac", "flac", "ogg", "wma", "aiff", "zip", "rar", "7z", "tar", "gz", "dmg", "epub",
        "mobi", "azw", "azw3", "ics", "vcf"};
    // The cast matters: tolower is undefined for negative values, which bytes above 127 can be as
    // plain char.
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return std::find(exts.begin(), exts.end(), ext) != exts.end();
}

}  // namespace

struct GlobalSearchService::State : std::enable_shared_from_this<GlobalSearchService::State> {
    GlobalSearchService* owner = nullptr;  // valid while the state is (the service owns it)
    Services services;
    platform::MetadataQueryPtr query;  // main thread
    platform::MetadataQuery::ObserverToken finishObserver = 0;

    std::string home() const { return services.home ? services.home() : platform::PlatformPaths::home(); }

    // The hits in the order the recents list would show them now. A hit gone since it was found
    // keeps a fallback key (the distant past), so it sorts last.
    std::vector<platform::URL> recentsOrder(const std::vector<platform::URL>& urls) const {
        if (urls.size() < 2) return urls;
        const platform::Date now = services.now ? services.now() : platform::Date::now();
        const Config& config = services.config ? *services.config : Config::shared();
        return SortKey::sort(urls, SortKey::compute(urls, now, NoiseConfig::current(config), false, services.sortStores));
    }

    // Runs on the main thread, which stands in for a lock. Once the pointer is reset, a collection
    // still under way for the old query can no longer publish. The results stay untouched.
    void stopLocked() {
        if (query) {
            query->stop();
            if (finishObserver) query->removeObserver(finishObserver);
        }
        query.reset();
        finishObserver = 0;
        owner->isSearching.set(false);
    }

    // On the finishing query's queue: reads only that query.
    void collect(const platform::MetadataQueryPtr& finished) {
        const auto scope = home();
        // Updates stay off through the loop so that the count and the indexes keep referring to
        // the same hits.
        finished->disableUpdates();
        // With 5000 hits n is 1600 and 800 places are reserved; the loop ends at 800 kept or 1600
        // examined, whichever comes first.
        const size_t n = std::min(finished->resultCount(), maxExamined);
        std::vector<platform::URL> kept;
        kept.reserve(std::min(n, maxResults));
        for (size_t i = 0; i < n && kept.size() < maxResults; ++i) {
            auto item = finished->resultAtIndex(i);
            if (!item || item->path().empty()) continue;
            const auto& path = item->path();
            // The string test comes first because it spares skipped paths the file-system calls of
            // the next two.
            if (isSkippedPath(path, scope)) continue;
            if (::access(path.c_str(), R_OK) != 0) continue;
            if (!isWantedKind(path)) continue;
            kept.push_back(platform::URL::fileURLWithPath(path, item->isDirectory()));
        }
        finished->enableUpdates();
        // Ordering happens here, off the main thread, and after the cut at maxResults, so it ranks
        // just the hits kept.
        auto ordered = services.sort ? services.sort(std::move(kept)) : recentsOrder(kept);
        std::weak_ptr<State> weak = weak_from_this();
        std::weak_ptr<platform::MetadataQuery> weakQuery = finished;
        platform::DispatchQueue::main()->async([weak, weakQuery, ordered = std::move(ordered)]() mutable {
            auto self = weak.lock();
            auto q = weakQuery.lock();
            if (!self || !q || self->query != q) return;  // a later search or a stop replaced it
            self->owner->isSearching.set(false);
            self->owner->results.set(SharedList<platform::URL>(std::move(ordered)));
        });
    }
};

GlobalSearchService& GlobalSearchService::shared() {
    static auto* service = new GlobalSearchService(Services{});
    return *service;
}

GlobalSearchService::GlobalSearchService(Services services) : state_(std::make_shared<State>()) {
    state_->owner = this;
    state_->services = std::move(services);
}

GlobalSearchService::~GlobalSearchService() {
    if (state_->query) state_->query->stop();
}

void GlobalSearchService::search(const std::string& text) {
    if (!platform::isMainThread()) {
        std::weak_ptr<State> weak = state_;
        platform::DispatchQueue::main()->async([weak, text] {
            if (auto s = weak.lock()) s->owner->search(text);
        });
        return;
    }
    auto& s = *state_;
    // Comes before the text is judged, so a text too short for a query also ends the running
    // search.
    s.stopLocked();
    platform::MetadataQueryPtr query;
    // Characters count, not bytes: "é" takes two bytes in UTF-8 but is one character, so it starts
    // no query.
    if (divodizara::characterCount(text) >= 2) query = makeNameQuery(text, s.home());
    if (!query) {
        results.set({});
        return;
    }
    s.query = query;
    std::weak_ptr<State> weak = state_;
    std::weak_ptr<platform::MetadataQuery> weakQuery = query;
    // Observing precedes execute() so that a quick finish is not missed. The query is captured
    // weakly because it holds this observer, and a strong capture would keep it alive through
    // itself.
    s.finishObserver = query->observeFinish([weak, weakQuery] {
        auto self = weak.lock();
        auto q = weakQuery.lock();
        if (self && q) self->collect(q);
    });
    isSearching.set(true);
    query->execute(0);
}

void GlobalSearchService::stop() {
    if (!platform::isMainThread()) {
        std::weak_ptr<State> weak = state_;
        platform::DispatchQueue::main()->async([weak] {
            if (auto s = weak.lock()) s->owner->stop();
        });
        return;
    }
    state_->stopLocked();
}

platform::MetadataQueryPtr GlobalSearchService::makeNameQuery(const std::string& text, const std::string& home) {
    // The text goes into the predicate as a value: a literal, case-insensitive substring.
    auto query = platform::MetadataQuery::create(platform::MetadataPredicate::nameContains(text));
    if (!query) return nullptr;
    query->setSearchScope({home});
    query->setDispatchQueue(platform::DispatchQueue::make("global.search", platform::QoS::userInitiated));
    query->setBatchingParameters({50, 100, 100, 200, 100, 100});
    return query;
}

bool GlobalSearchService::isSkippedPath(const std::string& fullPath, const std::string& home) {
    // The rules speak of folders inside the home folder: where the home itself lies plays no part.
    std::string_view path(fullPath);
    // With home "/home/a", "/home/a/Docs/x" becomes "/Docs/x", while "/home/ab/x" stays whole
    // because no slash follows the prefix. Without the cut, a home below "/tmp/" would have all
    // its files skipped.
    if (!home.empty() && path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/')
        path.remove_prefix(home.size());
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Tests the last name alone: "/.config/a.txt" passes here, and hidden folders are caught
    // further down if they are among the fragments.
    if (!name.empty() && name.front() == '.') return true;
    // Cloud storage escapes only the Library rule; its paths still go through the fragments.
    if (path.find("/Library/CloudStorage/") == std::string_view::npos && path.find("/Library/") != std::string_view::npos)
        return true;
    for (auto f : skippedFragments())
        if (path.find(f) != std::string_view::npos) return true;
    return false;
}

bool GlobalSearchService::isWantedKind(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder. If it fails, the name's
    // extension decides.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    const auto url = platform::URL::fileURLWithPath(path);
    const auto ext = url.pathExtension();
    if (ext.empty()) return false;
    const auto type = platform::UTType::fromFilenameExtension(ext, platform::UTType::data());
    if (!type) return false;
    for (const auto* wanted : wantedTypes())
        if (type->conforms(*wanted)) return true;
    // Reached only by an extension that has a type, but one conforming to none of the wanted
    // types.
    return isWantedExtension(ext);
}

platform::MetadataQueryPtr GlobalSearchService::currentQueryForTesting() const { return state_->query; }

void GlobalSearchService::collectForTesting(const platform::MetadataQueryPtr& query) { state_->collect(query); }

}  // namespace lumbra
