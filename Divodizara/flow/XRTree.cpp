/*
 * Records parent and child names in a tree and reports what each update added; the links stored by
 * update are the ones allChildren walks.
 */
#include "Divodizara/flow/XRTree.h"

namespace divodizara::XR {

Tree::Update operator+(const Tree::Update& a, const Tree::Update& b) {
    Tree::Update sum = a;
    sum.inserted.insert(sum.inserted.end(), b.inserted.begin(), b.inserted.end());
    sum.removed.insert(sum.removed.end(), b.removed.begin(), b.removed.end());
    return sum;
}

Tree::Update Tree::update(const std::string& parent, const std::vector<std::string>& children) {
    std::vector<std::string> inserted;
    if (items_.insert(parent).second) inserted.push_back(parent);
    for (const auto& child : children) {
        // A known name keeps its first parent, so the two link maps agree. After update("a",
        // {"b"}), update("c", {"b"}) reports only "c" and "b" stays under "a". The parent is
        // inserted before the loop, so one listed as its own child is skipped too.
        if (items_.contains(child)) continue;
        childrenOf_[parent].insert(child);
        parentOf_.emplace(child, parent);
        items_.insert(child);
        inserted.push_back(child);
    }
    return Update(std::move(inserted), {});
}

std::set<std::string> Tree::allChildren(const std::string& parent) const {
    std::set<std::string> result;
    std::vector<std::string> pending{parent};
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        auto it = childrenOf_.find(name);
        if (it == childrenOf_.end()) continue;
        for (const auto& child : it->second) {
            // Queuing a name only when it is new to the result visits it once and ends the walk.
            if (result.insert(child).second) pending.push_back(child);
        }
    }
    return result;
}

}  // namespace divodizara::XR
