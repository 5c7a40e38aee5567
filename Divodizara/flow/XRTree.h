#pragma once

// XR::Tree: a tree of names that grows by adding, below a parent, those of its listed children
// that are new to the tree, and answers which names an update added and which names lie below a
// given one.
//
// A name enters the tree once and keeps the parent it entered with (a name that entered as a
// parent has none); names are never removed, so the parent links form no cycle. A plain value
// without locking.

#include "divodizara_export.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace divodizara::XR {

class DIVODIZARA_EXPORT Tree {
public:
    struct DIVODIZARA_EXPORT Update {
        Update() = default;
        Update(std::vector<std::string> inserted, std::vector<std::string> removed)
            : inserted(std::move(inserted)), removed(std::move(removed)) {}

        std::vector<std::string> inserted;
        std::vector<std::string> removed;  // always empty in the updates the tree returns

        // The left operand's names first; duplicates stay.
        friend DIVODIZARA_EXPORT Update operator+(const Update& a, const Update& b);
        friend bool operator==(const Update&, const Update&) = default;
    };

    Tree() = default;

    const std::set<std::string>& items() const { return items_; }
    const std::map<std::string, std::set<std::string>>& childrenOf() const { return childrenOf_; }
    const std::map<std::string, std::string>& parentOf() const { return parentOf_; }

    // Adds the parent when new (without a parent of its own), then each listed child that is not
    // yet anywhere in the tree below the parent. The update lists the names that were added.
    Update update(const std::string& parent, const std::vector<std::string>& children);

    // Every name below the given one (not the name itself); empty for a name without children or
    // not in the tree.
    std::set<std::string> allChildren(const std::string& parent) const;

private:
    std::set<std::string> items_;
    std::map<std::string, std::set<std::string>> childrenOf_;
    std::map<std::string, std::string> parentOf_;
};

}  // namespace divodizara::XR
