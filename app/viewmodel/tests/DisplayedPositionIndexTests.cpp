#include "app/viewmodel/DisplayedPositionIndex.h"

#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using lumbra::DisplayedPositionIndex;
using lumbra::ItemID;
using lumbra::ItemIDPathCache;
using platform::URL;

URL dpFile(const std::string& name) {
    return URL::fileURLWithPath(platform::test::writeFile("dp/" + name, name), false);
}

// What the map must answer: the first position whose identity (from the same cache, now) is `id`.
std::optional<long> naiveIndex(const std::vector<URL>& list, const ItemID& id, ItemIDPathCache& cache) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (ItemID(list[i], &cache) == id) return long(i);
    return std::nullopt;
}

// Each step changes the shown list (and maybe the files behind it); after each, every identity of
// the old and the new list, and of one path never shown, is answered as a fresh map would.
TEST(DisplayedPositionsTest, EveryStepAnswersAsAFreshMap) {
    ItemIDPathCache cache;
    std::vector<URL> base;
    for (int i = 0; i < 30; ++i) base.push_back(dpFile("f" + std::to_string(i)));
    const URL never = dpFile("never");

    struct Step {
        const char* what;
        std::function<std::vector<URL>(const std::vector<URL>&)> next;
        bool lookUp = true;  // false: the list is replaced again before any lookup
    };
    const std::vector<Step> steps = {
        {"new on top, the last ones drop out",
         [](const std::vector<URL>& l) {
             std::vector<URL> n{dpFile("new0"), dpFile("new1"), dpFile("new2")};
             n.insert(n.end(), l.begin(), l.end() - 3);
             return n;
         }},
        {"an entry renamed in place",
         [](std::vector<URL> l) {
             const std::string from = l[7].path(), to = platform::test::tempHome() + "/dp/renamed7";
             std::rename(from.c_str(), to.c_str());
             l[7] = URL::fileURLWithPath(to, false);
             return l;
         }},
        {"the same path twice",
         [](std::vector<URL> l) {
             l.insert(l.begin() + 2, l[10]);
             return l;
         }},
        {"reversed (nothing near its old place)",
         [](std::vector<URL> l) {
             std::reverse(l.begin(), l.end());
             return l;
         }},
        {"a kept path now holds another file, and the cache forgot it",
         [&cache](const std::vector<URL>& l) {
             // Made before the old one goes, so it cannot reuse its inode.
             const std::string path = l[5].path();
             const std::string made = platform::test::writeFile(path + ".next", "another");
             std::rename(made.c_str(), path.c_str());
             cache.remove(path);
             return l;
         }},
        {"replaced unseen", [](std::vector<URL> l) { l.erase(l.begin()); return l; }, false},
        {"then replaced again", [](std::vector<URL> l) { l.erase(l.begin() + 4); return l; }},
        {"emptied", [](const std::vector<URL>&) { return std::vector<URL>{}; }},
        {"back again", [&base](const std::vector<URL>&) { return base; }},
        {"reversed once more", [](std::vector<URL> l) { std::reverse(l.begin(), l.end()); return l; }},
        {"the list shown before it again (a tab switch back)",
         [](std::vector<URL> l) { std::reverse(l.begin(), l.end()); return l; }},
        {"a list shown before again, after a path of it came to hold another file",
         [&cache](std::vector<URL> l) {
             const std::string path = l[3].path();
             const std::string made = platform::test::writeFile(path + ".next", "other again");
             std::rename(made.c_str(), path.c_str());
             cache.remove(path);
             std::reverse(l.begin(), l.end());
             return l;
         }},
    };

    DisplayedPositionIndex positions(&cache);
    std::vector<URL> shown = base;
    ASSERT_EQ(positions.index(shown, ItemID(shown[4], &cache)), 4);
    for (const auto& step : steps) {
        // Identities of the list that leaves, read before the step changes any file.
        std::vector<ItemID> asked;
        for (const auto& url : shown) asked.push_back(ItemID(url, &cache));
        std::vector<URL> next = step.next(shown);
        positions.listReplaced(shown);
        shown = std::move(next);
        if (!step.lookUp) continue;
        for (const auto& url : shown) asked.push_back(ItemID(url, &cache));
        asked.push_back(ItemID(never, &cache));
        for (const auto& id : asked)
            EXPECT_EQ(positions.index(shown, id), naiveIndex(shown, id, cache)) << step.what << ": " << id.description();
    }
}

}  // namespace
