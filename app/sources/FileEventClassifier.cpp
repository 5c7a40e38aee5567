/*
 * Works in two stages: events first become one list of outcomes, renames ahead of the rest, and
 * that list is then split into the three result lists. Existence is asked anew at each judgement,
 * so a path can be tested several times and the answer may change in between.
 */
#include "app/sources/FileEventClassifier.h"

#include <algorithm>

namespace lumbra {

namespace {

// `to` is filled only for a rename; the other kinds carry their path in `from`.
struct Outcome {
    enum class Kind { renamed, modified, removed } kind;
    std::string from, to;
};

void unpaired(const FileEvent& e, const std::function<bool(const std::string&)>& exists, std::vector<Outcome>& out) {
    if (exists(e.path))
        out.push_back({Outcome::Kind::modified, e.path, {}});
    else
        out.push_back({Outcome::Kind::removed, e.path, {}});
}

void pairRename(const std::string& oldPath, const std::string& newPath,
                const std::function<bool(const std::string&)>& exists, std::vector<Outcome>& out) {
    using K = Outcome::Kind;
    // Equal paths are no move, and one outcome keeps the path from being listed twice.
    if (oldPath == newPath) {
        out.push_back({exists(oldPath) ? K::modified : K::removed, oldPath, {}});
        return;
    }
    const bool oldThere = exists(oldPath);
    const bool newThere = exists(newPath);
    if (oldThere && newThere) {
        out.push_back({K::modified, oldPath, {}});
        out.push_back({K::modified, newPath, {}});
    } else if (!oldThere && !newThere) {
        out.push_back({K::removed, oldPath, {}});
        out.push_back({K::removed, newPath, {}});
    } else if (oldThere) {
        out.push_back({K::modified, oldPath, {}});
        out.push_back({K::removed, newPath, {}});
    } else {
        out.push_back({K::renamed, oldPath, newPath});
    }
}

}  // namespace

FileEventClassification classifyFileEvents(const std::vector<FileEvent>& batch,
                                           const std::function<bool(const std::string&)>& exists) {
    FileEventClassification result;
    if (batch.empty()) return result;

    std::vector<const FileEvent*> renames;
    std::vector<const FileEvent*> others;
    // The rename bit decides alone: flags 0x900 (created and renamed) go to `renames` and never
    // reach the flag passes below.
    for (const auto& e : batch) (e.flags.contains(FileEventFlags::itemRenamed) ? renames : others).push_back(&e);

    std::vector<Outcome> outcomes;
    for (size_t i = 0; i < renames.size(); ++i) {
        const auto& e = *renames[i];
        // Neighbours are counted among rename events only, so a change event between two halves
        // does not part them. Cookies 7, 7, 0 give one pair, whose second half ++i skips, and one
        // lone event.
        if (e.renameCookie != 0 && i + 1 < renames.size() && renames[i + 1]->renameCookie == e.renameCookie) {
            pairRename(e.path, renames[i + 1]->path, exists, outcomes);
            ++i;
        } else {
            unpaired(e, exists, outcomes);
        }
    }

    // Each remaining event is taken by the first pass whose flag it carries. A created or changed
    // path that is gone now never stayed (an editor's temporary file, already renamed onto the
    // saved name): reported, it would be recorded as a file that appeared.
    std::vector<bool> taken(others.size(), false);
    // An event with 0x1200 (removed and modified) is taken by the removal pass and skipped later.
    // Outcomes therefore follow pass order first and batch order only within a pass.
    for (uint32_t flag : {FileEventFlags::itemRemoved, FileEventFlags::itemCreated, FileEventFlags::itemModified}) {
        for (size_t i = 0; i < others.size(); ++i) {
            if (taken[i] || !others[i]->flags.contains(flag)) continue;
            taken[i] = true;
            if (flag == FileEventFlags::itemRemoved) outcomes.push_back({Outcome::Kind::removed, others[i]->path, {}});
            else if (exists(others[i]->path)) outcomes.push_back({Outcome::Kind::modified, others[i]->path, {}});
        }
    }

    for (auto& o : outcomes) {
        switch (o.kind) {
        case Outcome::Kind::renamed: result.renamed.emplace_back(std::move(o.from), std::move(o.to)); break;
        case Outcome::Kind::removed:
            // A path removed and then created again by a later event exists by now, so its removal
            // is dropped while the creation still lists it as modified.
            if (!exists(o.from)) result.removed.push_back(std::move(o.from));
            break;
        case Outcome::Kind::modified: result.modified.push_back(std::move(o.from)); break;
        }
    }
    return result;
}

}  // namespace lumbra
