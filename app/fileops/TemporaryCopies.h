#pragma once

// The temporary copies the file engine makes beside an item's place before the item takes its name
// (a drop's copy, and an undo's or redo's move across drives), and what becomes of those that a
// step left behind: one killed at its copy or its flush, or one that could not take its copy away
// again (a folder that allows creating but refuses renames and removals). Lumbra does not list
// them, so nothing else would ever free their space.
//
// Each temporary name is claimed before anything is made under it: ".lumbra-move-<pid>-<token>",
// the token random, recorded as one file in Lumbra's own folder (`registry`) that names the path,
// the item's original (its path and what it is: `ItemIdentity`) and the name the copy is to get,
// and locked (flock) by the step as long as it runs. A sweep looks at what a record names once no
// step holds its lock (the process that held it ended, or its step is over):
// - while the original is still the item the step copied, in place, the leftover is a spare copy:
//   it is removed and the record dropped;
// - otherwise (the original removed, moved away or replaced by another item, or out of sight) the
//   leftover may be all that is left of the item, so it is never removed: it is put at the name it
//   was to get or, when that is taken, at a free "-n" name beside it (`recovered` says where); a
//   record of an earlier version, which names no original, leaves its leftover where it is;
// - a name no record holds is never touched, whatever it looks like, and neither is a path that no
//   longer holds a temporary copy of this user's (only what the step made under the claimed name).
//
//   TemporaryCopies temporaries;
//   auto claim = temporaries.claim(folder, {source, ItemIdentity::at(source), name});
//   ...                                       // copy, place (rename) or take away
//   claim.release();                          // the record goes once nothing is at the path
//   temporaries.sweep(folder);                // a later step in that folder, or sweep() at start
//
// Threads: any; claims and sweeps on several threads or processes exclude one another through the
// records' locks.

#include "app/fileops/ItemIdentity.h"

#include <string>
#include <vector>

namespace lumbra {

class TemporaryCopies {
public:
    // Records in `<application support>/Lumbra/Temporary copies`, or in `registry` when given.
    explicit TemporaryCopies(std::string registry = {});

    // A temporary name claimed for the running step. Moving it moves the claim; destroying it
    // releases it.
    class Claim {
    public:
        Claim() = default;
        Claim(Claim&& other) noexcept;
        Claim& operator=(Claim&& other) noexcept;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        ~Claim() { release(); }

        // The full path to make the temporary copy at.
        const std::string& path() const { return path_; }
        // Whether the claim is recorded (a record that could not be written, a home that is full,
        // leaves the name unrecorded: the step still runs, and a leftover of it is never swept).
        bool recorded() const { return fd_ >= 0; }
        // Ends the claim: the record goes when nothing is at the path any more; else it stays, for
        // a sweep to take away what is left there once this step is over.
        void release();
        // Ends the claim keeping nothing: nothing at the path is ours (the name was taken by
        // something else before the copy was made), so no sweep may ever remove it.
        void forget();

    private:
        friend class TemporaryCopies;
        std::string path_;
        std::string record_;
        int fd_ = -1;
    };

    // The item a temporary copy is made of: where it is and what it is, and the name its copy is
    // to get in the claimed folder.
    struct Original {
        std::string path;
        ItemIdentity identity;
        std::string name;
    };
    Claim claim(const std::string& folder, const Original& original) const;

    // A leftover kept as all that is left of its item: the original's path as recorded and where
    // the leftover is now.
    struct Recovered {
        std::string original;
        std::string keptAt;
    };
    // What a sweep did: spare copies removed (their originals in place), leftovers that stayed with
    // their records for the next sweep (a folder that refuses the removal or the rename, a drive
    // not there now), and leftovers kept as all that is left of their items.
    struct Swept {
        int removed = 0;
        int kept = 0;
        std::vector<Recovered> recovered;
    };
    // Removes the leftovers of steps no longer running: those in `folder` only, or every one
    // recorded when it is empty (at start).
    Swept sweep(const std::string& folder = {}) const;

    static constexpr const char* prefix = ".lumbra-move-";

    // Puts a copy that is all that is left of its item at `folder`/`name` or, when that is taken,
    // at the first free "-n" name beside it, never replacing anything: where it went, or the errno
    // of the rename that failed (the copy stays where it was).
    static std::string placeBeside(const std::string& copy, const std::string& folder, const std::string& name,
                                   int* error);

private:
    std::string registry_;
};

}  // namespace lumbra
